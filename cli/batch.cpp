#include "cli/batch.h"

#include "app/decode_run.h"
#include "env/full_path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace capdecode {
namespace {

struct Outcome {
    bool ok = false;
    std::string text;  // the listing name, or the error message
};

Outcome Decode(const std::function<std::string(size_t)>& decode, size_t index) {
    try {
        return {true, decode(index)};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

void Print(const Outcome& outcome, bool printNames) {
    if (outcome.ok) {
        if (printNames) std::cout << outcome.text << '\n';
        return;
    }
    std::cout.flush();
    std::cerr << "capdecode-cli: " << outcome.text << '\n';
}

bool IsBrokenPipe(const std::system_error& e) {
    return e.code().value() == EPIPE && e.code().category() == std::generic_category();
}

bool RunInTurn(const std::vector<std::string>& captures, bool printNames, bool toStdout,
               const std::function<std::string(size_t)>& decode) {
    bool anyFailed = false;
    for (size_t i = 0; i < captures.size(); ++i) {
        try {
            Print({true, decode(i)}, printNames);
        } catch (const std::system_error& e) {
            // The reader of the listings has gone (| head): nothing is left to do.
            if (toStdout && IsBrokenPipe(e)) return !anyFailed;
            Print({false, e.what()}, printNames);
            anyFailed = true;
        } catch (const std::exception& e) {
            Print({false, e.what()}, printNames);
            anyFailed = true;
        }
    }
    return !anyFailed;
}

struct Worker {
    size_t index;
    pid_t pid;
    int fd;           // the read end of the worker's report
    std::string report;
};

void WriteReport(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

// Forks a worker for capture index; nullopt when no process can be made.
std::optional<Worker> StartWorker(size_t index, const std::function<std::string(size_t)>& decode) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    // Nothing buffered may be written twice, once by each process.
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const Outcome outcome = Decode(decode, index);
        WriteReport(fds[1], (outcome.ok ? "0" : "1") + outcome.text);
        // No exit handlers and no flush of buffers copied from the parent
        // (the logs belong to it).
        ::_exit(0);
    }
    ::close(fds[1]);
    return Worker{index, pid, fds[0], {}};
}

Outcome Finish(const Worker& worker, const std::string& capture) {
    ::close(worker.fd);
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !worker.report.empty()) {
        return {worker.report[0] == '0', worker.report.substr(1)};
    }
    if (WIFSIGNALED(status)) {
        return {false, capture + ": Abbruch durch Signal " + std::to_string(WTERMSIG(status))};
    }
    return {false, capture + ": Abbruch ohne Ergebnis"};
}

bool RunInWorkers(const std::vector<std::string>& captures, unsigned jobs, bool printNames,
                  const std::function<std::string(size_t)>& decode) {
    std::vector<std::optional<Outcome>> outcomes(captures.size());
    std::vector<Worker> running;
    size_t next = 0;
    size_t printed = 0;
    bool anyFailed = false;
    while (printed < captures.size()) {
        while (running.size() < jobs && next < captures.size()) {
            if (auto worker = StartWorker(next, decode)) {
                running.push_back(std::move(*worker));
            } else if (running.empty()) {
                outcomes[next] = Decode(decode, next);  // no process to spare: here, in turn
            } else {
                break;  // a worker's end frees one
            }
            ++next;
        }
        for (; printed < captures.size() && outcomes[printed]; ++printed) {
            Print(*outcomes[printed], printNames);
            anyFailed = anyFailed || !outcomes[printed]->ok;
        }
        if (running.empty()) continue;

        std::vector<pollfd> polls;
        for (const Worker& worker : running) polls.push_back({worker.fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0) continue;  // EINTR
        for (size_t i = polls.size(); i-- > 0;) {
            if (polls[i].revents == 0) continue;
            Worker& worker = running[i];
            char chunk[4096];
            const ssize_t got = ::read(worker.fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                worker.report.append(chunk, static_cast<size_t>(got));
                continue;
            }
            outcomes[worker.index] = Finish(worker, captures[worker.index]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return !anyFailed;
}

}  // namespace

std::string OutputFolderError(const CliOptions& options) {
    if (options.outDir.empty()) return {};
    std::error_code ignored;
    if (std::filesystem::is_directory(options.outDir, ignored)) return {};
    return "--out-dir: kein Ordner: " + options.outDir;
}

std::string CaptureTarget(const std::string& capture) {
    return capture == kStandardStream ? capture : FullPath(capture);
}

std::string ListingTarget(const CliOptions& options, const std::string& capture) {
    if (options.toStdout) return kStandardStream;
    if (options.outDir.empty()) return ListingNameFor(FullPath(capture));
    const std::string name = capture == kStandardStream ? kStdinListingName : ListingNameFor(FileNamePart(capture));
    return FullPathFrom(FullPath(options.outDir), name);
}

std::string SameListingError(const std::vector<std::string>& captures, const std::vector<std::string>& targets) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] == kStandardStream) continue;
        // The folder by its identity, so that a link to it names the same file.
        std::string folder = FolderPart(targets[i]);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) {
            folder = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        }
        const auto [at, added] = seen.emplace(folder + "/" + FileNamePart(targets[i]), i);
        if (!added) {
            return "zwei Captures ergäben dieselbe Liste " + targets[i] + ": " + captures[at->second] + " und " +
                   captures[i];
        }
    }
    return {};
}

bool RunBatch(const std::vector<std::string>& captures, unsigned jobs, bool printNames, bool toStdout,
              const std::function<std::string(size_t)>& decode) {
    if (jobs == 0) jobs = static_cast<unsigned>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    // Listings on one stream go one after another.
    if (toStdout) {
        std::signal(SIGPIPE, SIG_IGN);  // a write then fails with EPIPE, which ends the batch quietly
        return RunInTurn(captures, printNames, true, decode);
    }
    if (jobs == 1 || captures.size() < 2) return RunInTurn(captures, printNames, false, decode);
    return RunInWorkers(captures, static_cast<unsigned>(std::min<size_t>(jobs, captures.size())), printNames, decode);
}

}  // namespace capdecode
