#pragma once

// Names the rows of a parameterised test after their `name` member, so a failure says which
// case broke: INSTANTIATE_TEST_SUITE_P(Rows, SomeTest, ::testing::ValuesIn(Cases), CaseName{});

#include <gtest/gtest.h>
#include <string>

namespace pondrel::testing {

struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const {
        return std::string(row.param.name);
    }
};

} // namespace pondrel::testing
