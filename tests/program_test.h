#pragma once
// Base fixture of the core tests that touch program-wide state: each starts
// from the state at program start, leaves it so, and has a fresh folder.

#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace capdecode::test {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }

    TempDir dir_;
};

}  // namespace capdecode::test
