// Two processes and one recorder: the lock between writers, and what an interrupted or killed write leaves.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

// Runs $M /noheader /write $SOURCE V: with standard output to $SCRATCH/out and standard error to a
// pseudo-terminal, collected in $SCRATCH/err. Once the write is in $PHASE, it is stopped; if it is still in
// that phase then, it is sent $SIGNAL and let go on. Prints "caught" or "missed" and how it ended (a
// negative status: the signal that ended it). A phase shows as a thread's name (the walk, the layout), the
// image growing short of $SIZE bytes (the write), a child process in fsync (the flush), or the read-back's
// progress short of 100%.
const char kInterruptInPhase[] = R"py(python3 - <<'EOF'
import os, pty, signal, subprocess, threading, time
env = os.environ
command = [env["M"], "/noheader", "/write", env["SOURCE"], "V:"]
master, slave = pty.openpty()
out = open(os.path.join(env["SCRATCH"], "out"), "wb")
child = subprocess.Popen(command, stdout=out, stderr=slave, stdin=subprocess.DEVNULL)
os.close(slave)
err = bytearray()
def read_terminal():
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        err.extend(data)
reader = threading.Thread(target=read_terminal)
reader.start()
def threads():
    names = set()
    try:
        for task in os.listdir("/proc/%d/task" % child.pid):
            try:
                names.add(open("/proc/%d/task/%s/comm" % (child.pid, task)).read().strip())
            except OSError:
                pass
    except OSError:
        pass
    return names
def flushing(pid):
    # The flush runs in a child process, in fsync (system call 74 on x86-64).
    for kid in os.listdir("/proc"):
        try:
            if kid.isdigit() and open("/proc/%s/stat" % kid).read().rsplit(")", 1)[1].split()[1] == str(pid):
                if open("/proc/%s/syscall" % kid).read().split()[0] == "74":
                    return True
        except (OSError, IndexError):
            pass
    return False
def in_phase():
    phase = env["PHASE"]
    if phase in ("source walk", "image layout"):
        return phase in threads()
    if phase == "write":
        return os.path.exists(env["IMAGE"]) and 0 < os.path.getsize(env["IMAGE"]) < int(env["SIZE"])
    if phase == "flush":
        return flushing(child.pid)
    text = bytes(err).decode("utf-8", "replace")
    at = text.rfind("Verifying: ")
    return at >= 0 and "100%" not in text[at:at + 16]
caught = False
deadline = time.time() + 120
while not caught and child.poll() is None and time.time() < deadline:
    if in_phase():
        os.kill(child.pid, signal.SIGSTOP)
        caught = in_phase()
        if caught:
            os.kill(child.pid, getattr(signal, "SIG" + env["SIGNAL"]))
        os.kill(child.pid, signal.SIGCONT)
    time.sleep(0.001)
status = child.wait()
reader.join()
open(os.path.join(env["SCRATCH"], "err"), "wb").write(err)
print("caught" if caught else "missed", status)
EOF
)py";

class RecorderSharingTest : public BinaryTest {
 protected:
  RecorderSharingTest() {
    WriteFile(Scratch("big") / "big.bin", "");
    fs::resize_file(Scratch("big") / "big.bin", 512ull * 1024 * 1024);  // sparse: long enough to catch
    WriteFile(Scratch("small") / "small.txt", "small");
  }

  // Starts a write of the big folder and waits until it is writing (and so holds the recorder). A shell
  // starts background jobs with SIGINT ignored; signalDisposition is handed to env to set it otherwise.
  static std::string StartBigWrite(const std::string& signalDisposition = "--default-signal=INT") {
    return "env " + signalDisposition +
           " \"$M\" /noheader /write \"$SCRATCH/big\" V: > \"$SCRATCH/first\" & pid=$!\n" +
           std::string(kUntilWriting);
  }
};

TEST_F(RecorderSharingTest, ASecondWriterIsToldWhoHasTheLock) {
  platform::ProcessResult result =
      Shell(StartBigWrite() +
            "kill -STOP $pid\n"
            "\"$M\" /noheader /write \"$SCRATCH/small\" V: > \"$SCRATCH/second\"; "
            "echo second $?\n"
            "kill -CONT $pid; wait $pid; echo first $?");
  EXPECT_EQ("second 1\nfirst 0\n", result.out);
  EXPECT_EQ("Fatal Error: morvadyn has a lock on the drive\r\n" + std::string(kWriteFailed),
            ReadFile(Scratch("second")));
  EXPECT_EQ(kCompleteWrite, ReadFile(Scratch("first")));
}

TEST_F(RecorderSharingTest, AKilledWriterLeavesNoLockBehind) {
  platform::ProcessResult result = Shell(StartBigWrite() + "kill -KILL $pid; wait $pid\n");
  // The killed write left part of an image: the disc must be erased, and nothing stands in the way.
  CommandResult erase = Run({"/noheader", "/erase", "V:"});
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out);
  CommandResult write = Run({"/noheader", "/write", Scratch("small").string(), "V:"});
  EXPECT_EQ(kCompleteWrite, write.out);
}

TEST_F(RecorderSharingTest, AnInterruptedWriteEmptiesTheImageAndEndsByTheSignal) {
  struct Case {
    std::string signal;
    std::string disposition;  // for env
    std::string status;       // the shell's view of how the write ended
    std::string lines;        // what the write printed
    bool imageEmpty;
  } cases[] = {
      {"INT", "--default-signal=INT", "130\n", std::string(kImageLines) + "-Burning media...\r\n", true},
      {"TERM", "--default-signal=INT", "143\n", std::string(kImageLines) + "-Burning media...\r\n", true},
      // A signal the write was started to ignore (as nohup does) is ignored: the write completes.
      {"HUP", "--ignore-signal=HUP", "0\n", kCompleteWrite, false},
  };
  for (const Case& c : cases) {
    fs::remove(m_image);
    platform::ProcessResult result =
        Shell(StartBigWrite(c.disposition) + "kill -" + c.signal + " $pid; wait $pid; echo $?");
    EXPECT_EQ(c.status, result.out) << c.signal;
    EXPECT_EQ(c.lines, ReadFile(Scratch("first"))) << c.signal;
    EXPECT_EQ(c.imageEmpty, HoldsNoDisc(m_image)) << c.signal;
    // And the lock went with the process.
    fs::remove(m_image);
    EXPECT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("small").string(), "V:"}).out);
  }
}

// A signal in any phase of a write ends it at once, by the signal, with the lines printed so far: while the
// source is walked, the image laid out, written, flushed to its disk or read back. No image that looks
// complete is left (the one this write made is removed), a progress line on the terminal is cleared for the
// shell's prompt and a line says which signal ended it, and the recorder is free. SIGPIPE, which a script's
// closed pipe sends, is one such signal.
TEST_F(RecorderSharingTest, AnInterruptActsInEveryPhaseAndLeavesNoImage) {
  // Enough files that the walk and the layout last a while (the big file is sparse).
  ASSERT_EQ(
      0, disc_contents::Run({"/usr/bin/python3", "-c",
                             "import os, sys\n"
                             "for d in range(20):\n"
                             "  os.makedirs(os.path.join(sys.argv[1], str(d)))\n"
                             "  for f in range(1500): open(os.path.join(sys.argv[1], str(d), str(f)), 'w')\n",
                             Scratch("many").string()})
             .exitCode);
  const std::string burning = std::string(kImageLines) + "-Burning media...\r\n";
  struct Case {
    std::string phase;
    std::string source;
    std::string signal;
    std::string status;  // how the write ended, as Python's subprocess tells it
    std::string lines;
    bool existed;          // an empty image was there before: it stays, emptied again
    std::string notShown;  // progress the write does not reach: it stopped where it was
  } cases[] = {
      {"source walk", "many", "INT", "-2", kImageLines, false, "Writing"},
      {"image layout", "many", "INT", "-2", kImageLines, false, "Writing"},
      {"write", "big", "INT", "-2", burning, false, "100%"},
      {"write", "big", "PIPE", "-13", burning, false, "100%"},
      {"flush", "big", "INT", "-2", burning, false, "Verifying"},
      {"read-back", "big", "TERM", "-15", burning, false, "Verifying: 100%"},
      {"read-back", "big", "INT", "-2", burning, true, "Verifying: 100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase + " " + c.signal);
    if (c.existed) WriteFile(m_image, "");
    platform::ProcessResult result = Shell(
        kInterruptInPhase, {"PHASE=" + c.phase, "SIGNAL=" + c.signal, "SOURCE=" + Scratch(c.source).string(),
                            "SIZE=" + std::to_string(512ull * 1024 * 1024), "MORVADYN_VERIFY=full"});
    EXPECT_EQ("caught " + c.status + "\n", result.out) << result.err;
    EXPECT_EQ(c.lines, ReadFile(Scratch("out")));
    EXPECT_EQ(c.existed, fs::exists(m_image));
    // No disc starts there any more (its volume descriptor, at 32 KiB, is zeros at once, if the file is not
    // yet empty); the rest goes while the run is already over.
    if (c.existed) {
      std::string head = ReadFile(m_image).substr(0, 34816);
      if (head.size() == 34816) {
        EXPECT_EQ(std::string(2048, '\0'), head.substr(32768));
      }
      // Emptied, and let go: the lock went with the process that emptied it.
      Shell(
          "n=$(stat -c %i \"$IMAGE\"); i=0\n"
          "while grep -q \":$n \" /proc/locks && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done");
      EXPECT_EQ(0u, fs::file_size(m_image));
    }
    // The progress line is cleared, and one line says what ended the run, with the status the shell shows.
    std::string err = ReadFile(Scratch("err"));
    std::string last = "\r\x1b[Kmorvadyn: stopped by SIG" + c.signal + " (exit status " +
                       std::to_string(128 - std::stoi(c.status)) + ")\r\n";
    EXPECT_TRUE(err.size() >= last.size() && err.compare(err.size() - last.size(), last.size(), last) == 0)
        << err;
    EXPECT_EQ(std::string::npos, err.find(c.notShown)) << err;
    EXPECT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("small").string(), "V:"}).out);
    fs::remove(m_image);
  }
}

TEST_F(RecorderSharingTest, EjectAndCloseTraySucceedOnImageFiles) {
  EXPECT_EQ("-ejecting the disk\r\n", Run({"/noheader", "/eject", "V:"}).out);
  CommandResult close = Run({"/noheader", "/close", "V:"});
  EXPECT_EQ("-closing the tray\r\n-tray closed\r\n", close.out);
  EXPECT_EQ(0, close.exitCode);
}

}  // namespace
}  // namespace e2e
