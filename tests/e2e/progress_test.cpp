// Progress of a real write: drawn on standard error when it is a terminal (a pseudo-terminal here), never
// anything there when it is a pipe, and standard output the same byte for byte either way.
#include <regex>
#include <set>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Runs $M /noheader /write $SOURCE V: with standard output to $SCRATCH/out and standard error to a
// pseudo-terminal ($TERMINAL=1) or a pipe, collected in $SCRATCH/err; exits with morvadyn's status.
const char kRunWithStderr[] = R"(python3 - <<'EOF'
import os, pty, subprocess, sys
scratch = os.environ["SCRATCH"]
command = [os.environ["M"], "/noheader", "/write", os.environ["SOURCE"], "V:"]
with open(os.path.join(scratch, "out"), "wb") as out:
    if os.environ["TERMINAL"] == "1":
        master, slave = pty.openpty()
        child = subprocess.Popen(command, stdout=out, stderr=slave, stdin=subprocess.DEVNULL)
        os.close(slave)
        err = b""
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # every descriptor of the terminal is closed
                break
            if not data:
                break
            err += data
        status = child.wait()
    else:
        child = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        err, status = child.stderr, child.returncode
with open(os.path.join(scratch, "err"), "wb") as f:
    f.write(err)
sys.exit(status)
EOF
)";

class ProgressTest : public BinaryTest {
 protected:
  ProgressTest() {
    // A few hundred MB, sparse: the source reads fast and the write takes its time on the disk.
    fs::create_directories(Scratch("source"));
    disc_contents::Run({"/usr/bin/truncate", "-s", "300M", Scratch("source/big.bin").string()});
    disc_contents::WriteFile(Scratch("source/small.txt"), "some data");
  }

  /// Writes the source with standard error a terminal or a pipe; standard output and error.
  std::pair<std::string, std::string> Write(bool terminal, const std::string& verify = "") {
    fs::remove(m_image);
    std::vector<std::string> env{"SOURCE=" + Scratch("source").string(),
                                 std::string("TERMINAL=") + (terminal ? "1" : "0")};
    if (!verify.empty()) env.push_back("MORVADYN_VERIFY=" + verify);
    platform::ProcessResult result = Shell(kRunWithStderr, env);
    EXPECT_EQ(0, result.exitCode) << result.err;
    return {disc_contents::ReadFile(Scratch("out")), disc_contents::ReadFile(Scratch("err"))};
  }
};

TEST_F(ProgressTest, TerminalShowsTheWriteToItsEndThenTheReadBackAndIsClearedBeforeTheNextLine) {
  auto [out, err] = Write(true);
  EXPECT_EQ(kCompleteWrite, out);
  // Every state is drawn over the last from the line's start.
  std::set<std::string> writing;
  std::regex state("\rWriting: [0-9.]+ of 300\\.[0-9] MiB \\(([0-9]+)%\\)");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), state); it != std::sregex_iterator(); ++it)
    writing.insert((*it)[1]);
  EXPECT_GE(writing.size(), 2u) << err;
  EXPECT_EQ(1u, writing.count("100")) << err;
  EXPECT_NE(std::string::npos, err.find("\rVerifying: 100%")) << err;
  EXPECT_EQ(std::string::npos, err.find('\n')) << err;
  // The last drawing blanks the line and returns to its start.
  EXPECT_TRUE(std::regex_search(err, std::regex("\r +\r$"))) << err;
}

TEST_F(ProgressTest, PipeGetsNothingAndStandardOutputIsTheSame) {
  for (const char* verify : {"", "none"}) {
    SCOPED_TRACE(verify);
    auto [out, err] = Write(false, verify);
    EXPECT_EQ(kCompleteWrite, out);
    EXPECT_EQ("", err);
  }
}

TEST_F(ProgressTest, UnverifiedWriteShowsNoReadBack) {
  auto [out, err] = Write(true, "none");
  EXPECT_EQ(kCompleteWrite, out);
  EXPECT_NE(std::string::npos, err.find("(100%)")) << err;
  EXPECT_EQ(std::string::npos, err.find("Verifying")) << err;
}

}  // namespace
}  // namespace e2e
