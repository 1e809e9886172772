#include "cli/batch.h"

#include "app/decode_run.h"
#include "cli/listing_targets.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <iostream>
#include <optional>
#include <set>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace capdecode {
namespace {

using DecodeFunction = std::function<CaptureOutcome(size_t)>;

// The cores this process may run on (taskset, a container's cpuset), as
// nproc counts them; all online cores where that cannot be asked.
unsigned UsableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return static_cast<unsigned>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

// Ctrl+C or SIGTERM: the captures begun are finished and no more are begun,
// so that no listing is left short and the logs are closed; the program then
// ends by the signal, so that a calling script stops too. The handler is
// reset on the way in, so a second signal ends the batch at once. The
// terminal signals the workers too; they hold on to their capture the same way.
volatile std::sig_atomic_t interrupted = 0;  // the signal, or 0
pid_t batchProcess = 0;
int lastInterrupt = 0;

extern "C" void OnInterrupt(int signal) {
    interrupted = signal;
    if (::getpid() != batchProcess) return;
    static constexpr char kNotice[] =
        "capdecode-cli: Abbruch nach den begonnenen Captures (noch einmal Strg+C: sofort)\n";
    static constexpr char kTermNotice[] = "capdecode-cli: Abbruch nach den begonnenen Captures (SIGTERM)\n";
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t ignored = signal == SIGTERM ? ::write(STDERR_FILENO, kTermNotice, sizeof kTermNotice - 1)
                                                               : ::write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
    errno = savedErrno;
}

// Only where the signal would end the program: a batch started in the
// background of a script keeps ignoring Ctrl+C. Puts back what was there when
// it ends.
class InterruptCatcher {
public:
    InterruptCatcher() {
        interrupted = 0;
        batchProcess = ::getpid();
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            if (::sigaction(kSignals[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
            struct sigaction catching {};
            catching.sa_handler = OnInterrupt;
            sigemptyset(&catching.sa_mask);
            catching.sa_flags = SA_RESETHAND | SA_RESTART;
            installed_[i] = ::sigaction(kSignals[i], &catching, nullptr) == 0;
        }
    }
    ~InterruptCatcher() {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            if (installed_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
        }
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    struct sigaction before_[2] {};
    bool installed_[2] = {};
};

// Puts back the disposition of SIGPIPE, which the batch ignores so that a
// write to a reader that went away fails with EPIPE.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored() { ::sigaction(SIGPIPE, nullptr, &before_); std::signal(SIGPIPE, SIG_IGN); }
    ~BrokenPipesIgnored() { ::sigaction(SIGPIPE, &before_, nullptr); }
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    struct sigaction before_ {};
};

bool IsBrokenPipe(const std::system_error& e) {
    return e.code().value() == EPIPE && e.code().category() == std::generic_category();
}

// Runs one decode; a failure it throws is its outcome. Throws only when
// the reader of the listings has gone (EPIPE with toStdout).
CaptureOutcome Decode(const DecodeFunction& decode, size_t index, bool toStdout = false) {
    CaptureOutcome outcome;
    try {
        outcome = decode(index);
    } catch (const std::system_error& e) {
        if (toStdout && IsBrokenPipe(e)) throw;
        outcome = {{}, e.what(), {}};
    } catch (const std::exception& e) {
        outcome = {{}, FailureText(e), {}};
    } catch (...) {
        outcome = {{}, "unbekannter Fehler", {}};
    }
    outcome.warnings = TakeWarnings();  // also those of a decode that failed
    return outcome;
}

// Reports the outcomes in argument order: the warnings, the names written
// (when names are printed), then the failure. Each name goes out at once,
// so that a reader that went away (| head) is seen before the next capture
// is begun. A warning is told once, though each worker may meet it.
class Reporter {
public:
    explicit Reporter(bool printNames) : printNames_(printNames) {}

    void Report(const CaptureOutcome& outcome) {
        for (const std::string& warning : outcome.warnings) {
            if (!told_.insert(warning).second) continue;
            std::cout.flush();
            std::cerr << "capdecode-cli: " << warning << '\n';
        }
        if (!outcome.written.empty() && printNames_) PrintNames(outcome.written);
        if (!outcome.error.empty()) {
            std::cout.flush();
            std::cerr << "capdecode-cli: " << outcome.error << '\n';
            anyFailed_ = true;
        }
    }
    void ReaderWentAway() { readerGone_ = true; }
    bool ReaderGone() const { return readerGone_; }
    bool AnyFailed() const { return anyFailed_; }

private:
    void PrintNames(const std::string& names) {
        std::cout << names << '\n' << std::flush;
        if (std::cout) return;
        const int err = errno;
        std::cout.clear();
        printNames_ = false;  // told once; the listings are still written
        if (err == EPIPE) {
            readerGone_ = true;
        } else {
            Report({{}, FileError(err, kStandardStream).what(), {}});
        }
    }

    bool printNames_;
    std::set<std::string> told_;
    bool readerGone_ = false;
    bool anyFailed_ = false;
};

// No more captures are begun once the reader of standard output has gone or
// Ctrl+C was pressed.
bool Stopped(const Reporter& reporter) {
    return reporter.ReaderGone() || interrupted;
}

// Returns the number of captures begun.
size_t RunInTurn(const std::vector<std::string>& captures, bool toStdout, Reporter& reporter,
                 const DecodeFunction& decode) {
    size_t i = 0;
    for (; i < captures.size() && !Stopped(reporter); ++i) {
        try {
            reporter.Report(Decode(decode, i, toStdout));
        } catch (const std::system_error&) {
            // The reader of the listings has gone (| head): nothing is left to do.
            reporter.ReaderWentAway();
        }
    }
    return i;
}

// A worker process decodes the captures it is given one after another. It
// is forked once, not once per capture: a process costs its page faults,
// which on a virtual machine cost as much as a small capture's decode.
// Parent and worker talk over one socket: capture indexes one way, reports
// (a length, then the names written, the error and each warning, each after
// a zero byte but the first) the other. No name or message holds a zero byte.
struct Worker {
    pid_t pid;
    int fd;
    std::optional<size_t> current;  // the capture it decodes
    std::string received;           // report bytes not yet taken
};

bool SendAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        // No SIGPIPE: a peer that is gone is a failed send.
        const ssize_t put = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool ReceiveAll(int fd, char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

[[noreturn]] void WorkOn(int fd, const DecodeFunction& decode) {
    // Nothing may unwind past here: the worker would go on as a copy of its batch.
    try {
        uint64_t index = 0;
        while (ReceiveAll(fd, reinterpret_cast<char*>(&index), sizeof index)) {
            const CaptureOutcome outcome = Decode(decode, static_cast<size_t>(index));
            std::string payload = outcome.written + '\0' + outcome.error;
            for (const std::string& warning : outcome.warnings) payload += '\0' + warning;
            const auto size = static_cast<uint32_t>(payload.size());
            if (!SendAll(fd, reinterpret_cast<const char*>(&size), sizeof size) ||
                !SendAll(fd, payload.data(), payload.size())) {
                break;
            }
        }
    } catch (...) {
        ::_exit(1);  // its capture fails with "Abbruch ohne Ergebnis"
    }
    // No exit handlers and no flush of buffers copied from the parent (the
    // logs belong to it).
    ::_exit(0);
}

// Forks a worker beside the running ones; nullopt when no process can be made.
std::optional<Worker> StartWorker(const DecodeFunction& decode,
                                  const std::vector<Worker>& running) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
    // Nothing buffered may be written twice, once by each process.
    std::cout.flush();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // A batch that is killed stops its workers too, not only at their
        // next report; one stopped by a signal it takes waits for them.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
        // There is no exec to close the other workers' sockets: with many
        // jobs they would use up the descriptors a decode needs.
        for (const Worker& other : running) ::close(other.fd);
        ::close(fds[0]);
        WorkOn(fds[1], decode);
    }
    ::close(fds[1]);
    return Worker{pid, fds[0], std::nullopt, {}};
}

bool GiveCapture(Worker& worker, size_t index) {
    const uint64_t task = index;
    // A worker that died idle took nothing: its end must fail no capture.
    if (!SendAll(worker.fd, reinterpret_cast<const char*>(&task), sizeof task)) return false;
    worker.current = index;
    return true;
}

// Takes a whole report from what the worker sent; nullopt while incomplete.
std::optional<CaptureOutcome> TakeReport(Worker& worker) {
    uint32_t size = 0;
    if (worker.received.size() < sizeof size) return std::nullopt;
    std::memcpy(&size, worker.received.data(), sizeof size);
    if (worker.received.size() < sizeof size + size) return std::nullopt;
    std::string_view payload(worker.received.data() + sizeof size, size);
    std::vector<std::string> parts;
    for (;;) {
        const size_t zero = payload.find('\0');
        parts.emplace_back(payload.substr(0, zero));
        if (zero == std::string_view::npos) break;
        payload.remove_prefix(zero + 1);
    }
    parts.resize(std::max<size_t>(parts.size(), 2));
    CaptureOutcome outcome{std::move(parts[0]), std::move(parts[1]), {}};
    outcome.warnings.assign(std::make_move_iterator(parts.begin() + 2), std::make_move_iterator(parts.end()));
    worker.received.erase(0, sizeof size + size);
    return outcome;
}

// Reaps a worker whose socket has closed; the outcome of a capture it left
// unfinished (killed by a signal, say).
std::optional<CaptureOutcome> Reap(const Worker& worker, const std::string& capture) {
    ::close(worker.fd);
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!worker.current) return std::nullopt;
    if (WIFSIGNALED(status)) {
        return CaptureOutcome{{}, capture + ": Abbruch durch Signal " + std::to_string(WTERMSIG(status)), {}};
    }
    return CaptureOutcome{{}, capture + ": Abbruch ohne Ergebnis", {}};
}

// Returns the number of captures begun.
size_t RunInWorkers(const std::vector<std::string>& captures, unsigned jobs, Reporter& reporter,
                    const DecodeFunction& decode) {
    std::vector<std::optional<CaptureOutcome>> outcomes(captures.size());
    std::vector<Worker> running;
    size_t next = 0;
    size_t printed = 0;
    // Once stopped, no more captures are begun; those begun are finished, and
    // their failures still reported.
    auto more = [&] { return next < captures.size() && !Stopped(reporter); };
    // The next capture to the worker, or the end of its work.
    auto giveNext = [&](Worker& worker) {
        worker.current.reset();
        if (more() && GiveCapture(worker, next)) {
            ++next;
        } else {
            ::shutdown(worker.fd, SHUT_WR);
        }
    };
    while (printed < (Stopped(reporter) ? next : captures.size())) {
        while (running.size() < jobs && more()) {
            if (auto worker = StartWorker(decode, running)) {
                running.push_back(std::move(*worker));
                giveNext(running.back());
            } else if (running.empty()) {
                outcomes[next] = Decode(decode, next);  // no process to spare: here, in turn
                ++next;
            } else {
                break;  // the running workers take the rest
            }
        }
        for (; printed < captures.size() && outcomes[printed]; ++printed) reporter.Report(*outcomes[printed]);
        if (running.empty()) continue;

        std::vector<pollfd> polls;
        for (const Worker& worker : running) polls.push_back({worker.fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            // EINTR, or ENOMEM: the kernel short of memory for a moment
            // (the descriptors are the workers' own, so nothing else).
            if (errno != EINTR) ::usleep(10000);
            continue;
        }
        for (size_t i = polls.size(); i-- > 0;) {
            if (polls[i].revents == 0) continue;
            Worker& worker = running[i];
            char chunk[4096];
            const ssize_t got = ::read(worker.fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                worker.received.append(chunk, static_cast<size_t>(got));
                if (std::optional<CaptureOutcome> outcome = TakeReport(worker)) {
                    outcomes[*worker.current] = std::move(*outcome);
                    giveNext(worker);
                }
                continue;
            }
            const std::string capture = worker.current ? CaptureTarget(captures[*worker.current]) : std::string();
            if (std::optional<CaptureOutcome> lost = Reap(worker, capture)) outcomes[*worker.current] = std::move(*lost);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (Worker& worker : running) {
        ::shutdown(worker.fd, SHUT_WR);
        Reap(worker, {});
    }
    return next;
}

}  // namespace

BatchEnd RunBatch(const std::vector<std::string>& captures, unsigned jobs, bool printNames, bool toStdout,
                  const DecodeFunction& decode) {
    if (jobs == 0) jobs = UsableCores();
    // A write to a reader that went away then fails with EPIPE, which ends the batch quietly.
    const BrokenPipesIgnored pipes;
    const InterruptCatcher catcher;
    Reporter reporter(printNames);
    // Listings on one stream go one after another.
    const size_t begun =
        toStdout || jobs == 1 || captures.size() < 2
            ? RunInTurn(captures, toStdout, reporter, decode)
            : RunInWorkers(captures, static_cast<unsigned>(std::min<size_t>(jobs, captures.size())), reporter, decode);
    if (interrupted) {
        if (begun < captures.size()) {
            std::cout.flush();
            std::cerr << "capdecode-cli: abgebrochen: " << captures.size() - begun << " von " << captures.size()
                      << " Captures nicht dekodiert\n";
        }
        lastInterrupt = interrupted;
        return BatchEnd::Interrupted;
    }
    return reporter.AnyFailed() ? BatchEnd::Failed : BatchEnd::Done;
}

int InterruptingSignal() {
    return lastInterrupt;
}

}  // namespace capdecode
