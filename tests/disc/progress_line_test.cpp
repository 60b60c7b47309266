// The progress line on terminals of a given width: fitted so that it never wraps, and fitted anew when the
// terminal's width changes.
#include "disc/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/stderr_capture.h"

namespace {

const std::string kFull = "Writing: 1.21 of 4.38 GiB (27%)  2:41 left  21.8 MiB/s";

// The pieces between carriage returns: what each drawing put on the line.
std::vector<std::string> Drawings(const std::string& terminal) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = terminal.find('\r'); at != std::string::npos; at = terminal.find('\r', start)) {
    if (at > start) pieces.push_back(terminal.substr(start, at - start));
    start = at + 1;
  }
  if (start < terminal.size()) pieces.push_back(terminal.substr(start));
  return pieces;
}

TEST(ProgressLineTest, TheLineIsFittedToTheTerminal) {
  struct Case {
    int columns;
    std::string line;
  } cases[] = {
      {0, kFull},                                          // a width not known: no limit
      {80, kFull},                                         // room enough
      {55, kFull},                                         // the last column is kept free
      {54, "Writing: 1.21 of 4.38 GiB (27%)  2:41 left"},  // the speed goes first,
      {40, "Writing: 1.21 of 4.38 GiB (27%)"},             // then the time left;
      {20, "Writing: 1.21 of 4."},                         // the rest is cut short
      {1, "W"},                                            // one column still shows something
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    platform::StderrCapture terminal(true);
    terminal.SetColumns(c.columns);
    CProgressLine line;
    line.Show(kFull);
    line.Clear();
    EXPECT_EQ("\r" + c.line + "\r" + std::string(c.line.size(), ' ') + "\r", terminal.Finish());
  }
}

// A terminal made narrower gets the line redrawn within its new width, the padding that covers the
// longer line included; one made wider gets the parts left out back.
TEST(ProgressLineTest, AWidthChangeRedrawsTheLine) {
  platform::StderrCapture terminal(true);
  terminal.SetColumns(80);
  CProgressLine line;
  line.Show(kFull);
  terminal.SetColumns(30);
  line.Show(kFull);
  line.Show(kFull);  // the same width and text: nothing to draw
  terminal.SetColumns(50);
  line.Show(kFull);
  terminal.SetColumns(30);
  line.Clear();
  const std::string narrow = "Writing: 1.21 of 4.38 GiB (27";
  const std::string wider = "Writing: 1.21 of 4.38 GiB (27%)  2:41 left";
  EXPECT_EQ("\r" + kFull + "\r" + narrow + "\r" + wider + "\r" + std::string(29, ' ') + "\r",
            terminal.Finish());
}

// However texts and widths follow each other, no drawing, padding included, reaches the terminal's last
// column.
TEST(ProgressLineTest, NoDrawingWraps) {
  CProgressLine line;
  const size_t widths[] = {70, 25, 60, 12, 45};
  for (size_t width : widths) {
    SCOPED_TRACE(width);
    platform::StderrCapture terminal(true);
    terminal.SetColumns(static_cast<int>(width));
    line.Show(kFull);
    line.Show("Verifying: 27%  0:41 left");
    line.Show("Finalizing...");
    std::vector<std::string> drawings = Drawings(terminal.Finish());
    ASSERT_FALSE(drawings.empty());
    for (const std::string& drawing : drawings) EXPECT_LT(drawing.size(), width) << drawing;
  }
}

}  // namespace
