// The progress line on terminals of a given width: fitted so that it never wraps, and fitted anew when the
// terminal's width changes.
#include "disc/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/stderr_capture.h"

namespace {

// A DVD a quarter written: 1.21 of 4.38 GiB, 2:41 left, 21.8 MiB/s.
const CWriteState kQuarter = {IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA, 0, 2298496, 0, 634880, 57, 161};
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

// The widest form that fits is drawn; a narrow terminal gets the percentage and the time left first, rather
// than a line cut in the middle of a number.
TEST(ProgressLineTest, TheLineIsFittedToTheTerminal) {
  struct Case {
    int columns;
    std::string line;
  } cases[] = {
      {0, kFull},                                          // a width not known: no limit
      {80, kFull},                                         // room enough
      {55, kFull},                                         // the last column is kept free
      {54, "Writing: 1.21 of 4.38 GiB (27%)  2:41 left"},  // the speed goes first,
      {43, "Writing: 1.21 of 4.38 GiB (27%)  2:41 left"},
      {42, "Writing: 27%  2:41 left  21.8 MiB/s"},  // then the sizes, the time left kept;
      {40, "Writing: 27%  2:41 left  21.8 MiB/s"},
      {30, "Writing: 27%  2:41 left"},
      {20, "27%  2:41 left"},  // the percentage and time left alone,
      {12, "27% 2:41"},
      {6, "27%"},
      {1, "2"},  // one column still shows something
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    platform::StderrCapture terminal(true);
    terminal.SetColumns(c.columns);
    CProgressLine line;
    line.Show(WriteProgressText(kQuarter));
    line.Clear();
    EXPECT_EQ("\r" + c.line + "\r" + std::string(c.line.size(), ' ') + "\r", terminal.Finish());
  }
}

// Every kind of line keeps its percentage and time left at 20 columns, where the full ones do not fit.
TEST(ProgressLineTest, EveryLineHasACompactForm) {
  struct Case {
    CProgressText text;
    std::string wide;    // at 80 columns
    std::string narrow;  // at 20
  } cases[] = {
      {WriteProgressText({IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING, 0, 1000, 250, 0, 80, 3725}),
       "Verifying: 25%  1:02:05 left", "25%  1:02:05 left"},
      {WriteProgressText({IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA, 0, 2298496, 0, 634880, 0, 0}),
       "Writing: 1.21 of 4.38 GiB (27%)", "Writing: 27%"},  // no time left or speed known yet
      {EraseProgressText(30, 1830), "Erasing: 1%  30:00 left", "1%  30:00 left"},
      {EraseProgressText(4000, 0), "Erasing: 1:06:40", "Erasing: 1:06:40"},
      {WriteProgressText({IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA, 0, 0, 0, 0, 0, 0}),
       "Formatting the disc...", "Formatting..."},
  };
  for (const Case& c : cases) {
    for (int columns : {80, 20}) {
      platform::StderrCapture terminal(true);
      terminal.SetColumns(columns);
      CProgressLine line;
      line.Show(c.text);
      std::vector<std::string> drawn = Drawings(terminal.Finish());
      ASSERT_EQ(1u, drawn.size()) << c.wide;
      EXPECT_EQ(columns == 80 ? c.wide : c.narrow, drawn[0]);
    }
  }
}

// A terminal made narrower gets the line redrawn within its new width, the rows the longer line takes at
// that width blanked first (a terminal that re-wraps lines has wrapped it onto them, the cursor on the
// last); one made wider gets the parts left out back, over the shorter line.
TEST(ProgressLineTest, AWidthChangeRedrawsTheLine) {
  platform::StderrCapture terminal(true);
  terminal.SetColumns(80);
  CProgressLine line;
  line.Show(WriteProgressText(kQuarter));
  terminal.SetColumns(30);
  line.Show(WriteProgressText(kQuarter));
  line.Show(WriteProgressText(kQuarter));  // the same width and text: nothing to draw
  terminal.SetColumns(50);
  line.Show(WriteProgressText(kQuarter));
  terminal.SetColumns(20);
  line.Clear();
  const std::string narrow = "Writing: 27%  2:41 left";
  const std::string wider = "Writing: 1.21 of 4.38 GiB (27%)  2:41 left";
  EXPECT_EQ("\r" + kFull + "\r\x1b[1A\x1b[J\r" + narrow + "\r" + wider + "\r\x1b[2A\x1b[J",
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
    line.Show(WriteProgressText(kQuarter));
    line.Show(EraseProgressText(10, 50));
    line.Show({"Finalizing..."});
    std::vector<std::string> drawings = Drawings(terminal.Finish());
    ASSERT_FALSE(drawings.empty());
    for (const std::string& drawing : drawings) {
      std::string text = drawing.substr(0, drawing.find('\x1b'));
      EXPECT_LT(text.size(), width) << drawing;
    }
  }
}

}  // namespace
