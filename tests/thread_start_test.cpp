// A program in which threads fail to start, as on a system out of threads or
// memory: its pthread_create lets the first threadsLeft through and refuses
// the rest. The chart must still be built, the refused parts on the calling
// thread.

#include "app/signal_chart.h"
#include "tests/listing_forms.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

namespace {

using capdecode::test::BuildSignalChart;

int threadsLeft = 0;
int threadsAsked = 0;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    ++threadsAsked;
    if (threadsLeft == 0) return EAGAIN;
    --threadsLeft;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return create(thread, attr, start, arg);
}

namespace capdecode {
namespace {

TEST(ChartOfShownText, BuildsOnTheCallingThreadWhatNoOtherStartsFor) {
    std::vector<std::string> lines;
    std::string text;
    for (int idx = 0; idx < 40; ++idx) {
        lines.push_back("   " + std::to_string(idx * 8) + "   PORT[B2]   [" + (idx % 3 == 0 ? "10100000]" : "01011111]"));
        text += lines.back() + "\n";
    }
    text.pop_back();
    const auto asShown = [](std::string_view shown, std::string&) { return shown; };
    const SignalChart whole = BuildSignalChart(lines);
    // Four parts: none of the three other threads starts, or only the first.
    for (const int started : {0, 1}) {
        threadsLeft = started;
        threadsAsked = 0;
        EXPECT_TRUE(ChartOfShownText(text, 0, asShown, 4) == whole) << started;
        EXPECT_EQ(threadsAsked, started + 1) << started;
    }
}

}  // namespace
}  // namespace capdecode
