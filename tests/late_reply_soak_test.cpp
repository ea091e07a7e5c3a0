// The late-reply soak in short: the master against `zevo emulate` whose replies come just after the
// master's time-out, and against one that drops and damages frames, in both protocols. Whatever the
// timing does to the counts of right values and failures, no read may succeed with a wrong value,
// and every failure has a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/late_reply_soak.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using namespace zevo::test;

namespace {

struct TSoakCase {
    const char* What;
    std::vector<std::string> Faults;
};

}  // namespace

class LateReplySoak : public ::testing::TestWithParam<bool> {
protected:
    bool Modbus() const { return GetParam(); }
};

TEST_P(LateReplySoak, NoReadSucceedsWithAnotherRequestsValue)
{
    const TSoakCase cases[] = {
        {"replies just after the time-out", {"--delay", "60"}},
        {"lossy line", {"--corrupt", "20", "--drop", "10"}},
    };
    for (const TSoakCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir("soak");
        const std::string line = (dir.Path() / "line").string();
        std::vector<std::string> args{ZevoBinary(), "emulate", "--virtual", line, "--protocol",
                                      Modbus() ? "modbus" : "tarkal", "--devices", "ORN-AIK-BUS"};
        args.insert(args.end(), c.Faults.begin(), c.Faults.end());
        TBackgroundProcess emulator(args);
        ASSERT_TRUE(emulator.WaitForLine("emulating on " + line + " (9600 baud, " +
                                         (Modbus() ? "Modbus RTU" : "Tarkal") + "): 1 ORN-AIK-BUS"))
            << emulator.Output();
        int32_t value0 = 0;
        int32_t value3 = 0;
        {
            bench::TLateReplySoak patient(line, Modbus() ? TTransferProtocol::tpModbus : TTransferProtocol::tpTarkal,
                                          1000, 10);
            ASSERT_TRUE(patient.Open()) << patient.LastError();
            ASSERT_TRUE(patient.Module().ReadInteger(0, 0, value0));
            ASSERT_TRUE(patient.Module().ReadInteger(3, 0, value3));
            ASSERT_NE(value0, value3);
        }
        bench::TLateReplySoak soak(line, Modbus() ? TTransferProtocol::tpModbus : TTransferProtocol::tpTarkal, 50, 2);
        ASSERT_TRUE(soak.Open()) << soak.LastError();
        const bench::TSoakCounts counts = soak.Run(60, value0, value3);
        EXPECT_EQ(counts.WrongValue, 0);
        EXPECT_EQ(counts.Reads(), 60);
        EXPECT_EQ(counts.Failures.count("done"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, LateReplySoak, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Modbus" : "Tarkal"; });
