// A program in which no thread can start, as on a system out of threads or
// memory: its pthread_create refuses every one. The chart must still be
// built, on the calling thread.

#include "app/signal_chart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <pthread.h>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
}

namespace capdecode {
namespace {

TEST(ChartOfShownText, IsBuiltOnTheCallingThreadWhenNoOtherStarts) {
    std::vector<std::string> lines;
    std::string text;
    for (int idx = 0; idx < 40; ++idx) {
        lines.push_back("   " + std::to_string(idx * 8) + "   PORT[B2]   [" + (idx % 3 == 0 ? "10100000]" : "01011111]"));
        text += lines.back() + "\n";
    }
    text.pop_back();
    const auto asShown = [](std::string_view shown, std::string&) { return shown; };
    EXPECT_TRUE(ChartOfShownText(text, 0, asShown, 4) == BuildSignalChart(lines));
}

}  // namespace
}  // namespace capdecode
