// The child-process case runner the mutation tests stand on must itself
// fail: on a crash, a hang, a sanitizer report, a failed check and a case
// found wrong, each naming the case; and pass when every case is sound.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "support/ChildCases.h"

namespace {

using orrisel::testing::RunCasesInChildren;

volatile int* volatile NoWhere = nullptr;
volatile int Big = INT_MAX;

TEST(ChildCasesTest, EveryKindOfFailureNamesItsCase) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string expected;  // the start of the verdict
    };
    const std::vector<Case> cases = {
        {"crash", [] { *NoWhere = 1; }, "case 7: "},
        {"hang", [] { for (;;) {} }, "case 7: hung"},
        {"integer overflow", [] { Big = Big + 1; }, "case 7: sanitizer report"},
        {"heap overflow",
         [] {
             std::vector<int> v(4);
             volatile int k = 4;
             v.data()[k] = 1;
         },
         "case 7: sanitizer report"},
        {"failed check", [] { EXPECT_EQ(1, 2); }, "case 7: a check failed\n"},
        {"unexpected exception", [] { throw std::runtime_error("boom"); }, "case 7: unexpected exception: boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string verdict = RunCasesInChildren(10, 1, [&](int i) {
            if (i == 7) c.act();
            return std::string();
        }, 4);
        EXPECT_EQ(verdict.substr(0, c.expected.size()), c.expected) << verdict.substr(0, 300);
    }
    EXPECT_EQ(RunCasesInChildren(10, 1, [](int i) { return i == 3 ? std::string("wrong") : std::string(); }),
              "case 3: wrong");
    EXPECT_EQ(RunCasesInChildren(100, 1, [](int) { return std::string(); }, 30), "");
}

}  // namespace
