// The erase and the erase command's handler. The handler's fatal line has no line end.
#include "disc/erase.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "disc/commands.h"
#include "disc/failure_reasons.h"
#include "disc/message_table.h"
#include "disc/progress_display.h"
#include "disc/recorder_lookup.h"
#include "disc/stop_requests.h"

namespace {

// Rows are compared with the code's unsigned 32-bit value, so a negative HRESULT such as
// 0xC0AA0202 matches its row. The first row holding the code wins. Codes outside this table get
// ImapiErrorText's read-only fallback, while FailureText keeps its own, wider table for the reason
// line.
const CodeText kEraseErrors[] = {
    {0x80004003, "Pointer is not valid"},
    {0x80004005, "Unspecified failure"},
    {0x8007000E, "Failed to allocate the required memory"},
    {0x80AA0906, "The drive did not complete the erase in one hour"},
    {0x80AA0908, "The drive returned an error"},
    {0xC0AA0201, "The device reported that the requested mode page"},
    {0xC0AA0202, "There is no media in the device"},
    {0xC0AA0203, "The media is not compatible or of unknown physical format"},
    {0xC0AA0204, "The media is inserted upside down"},
    {0xC0AA0205, "The drive reported that it is getting ready. Please try the request again later"},
    {0xC0AA0206, "The media is currently being formatted"},
    {0xC0AA0207, "The drive reported that it is performing a long-running operation"},
    {0xC0AA0208, "The drive reported that the parameters were not supported"},
    {0xC0AA0209, "The drive reported that the media is write protected"},
    {0xC0AA020D, "The device failed to accept the command within the timeout period"},
    {0xC0AA020E, "The DVD structure is not present"},
    {0xC0AA020F, "The media's speed is incompatible with the device"},
    {0xC0AA0210, "The device has been exclusively locked"},
    {0xC0AA02FF, "The device reported unexpected or invalid data for a command"},
    {0xC0AA0300, "The write failed because the drive did not receive data quickly enough"},
    {0xC0AA0909, "The current media type is unsupported"},
};

// Names the program to the eraser as to the data writer, so that other programs see who erases. An eraser
// that takes no name (Linux's) erases all the same.
HRESULT NameTheEraser(IDiscFormat2Erase* eraser) {
  // The name goes through its wide form into a BSTR this function owns and frees once
  // put_ClientName returns, as the caller keeps ownership of an in-parameter string.
  CUtf8String name(kClientName);
  BSTR client = SysAllocString(name.GetWide());
  HRESULT hr = eraser->put_ClientName(client);
  SysFreeString(client);
  // E_NOTIMPL alone is turned into success; any other failure reaches EraseDisc, which reports it
  // and erases nothing.
  return hr == E_NOTIMPL ? S_OK : hr;
}

}  // namespace

CUtf8String ImapiErrorText(HRESULT code) {
  return CUtf8String(LookUpCodeText(kEraseErrors, code, "Could not erase the disk (Is it read only?)"));
}

// Each step overwrites m_hrLast, so the value returned is that of the step that stopped the
// sequence, or EraseMedia's when every step ran: E_POINTER for a created but null eraser, else the
// creation's, put_Recorder's, the naming's or the erase's result.
HRESULT EraseDisc(CDiscRecorder& recorder) {
  // Without a recorder there is nothing to erase: a failure, never a finished erase.
  if (recorder.m_pDiscRecorder == nullptr) return E_POINTER;

  IDiscFormat2Erase* eraser = nullptr;
  recorder.m_hrLast = CoCreateInstance(CLSID_MsftDiscFormat2Erase, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IDiscFormat2Erase, reinterpret_cast<void**>(&eraser));
  if (SUCCEEDED(recorder.m_hrLast) && eraser == nullptr) recorder.m_hrLast = E_POINTER;
  if (FAILED(recorder.m_hrLast)) {
    ReportFailure("the eraser cannot be made", recorder.m_hrLast);
    return recorder.m_hrLast;
  }

  recorder.m_hrLast = eraser->put_Recorder(recorder.m_pDiscRecorder);
  if (FAILED(recorder.m_hrLast)) {
    ReportFailure("the eraser does not take the recorder", recorder.m_hrLast);
  } else if (FAILED(recorder.m_hrLast = NameTheEraser(eraser))) {
    ReportFailure("the eraser refuses the client name " + std::string(kClientName), recorder.m_hrLast);
  } else {
    // The stop phase is declared after the display, so it is destroyed first, and its lambda,
    // which holds the display by reference, never outlives it; both end before the eraser is
    // released.
    CProgressDisplay progress(eraser, ProgressKind::kErase);
    CStopPhase phase(StopPhase::kErasing, [&progress](const std::string& text) { progress.Interject(text); });
    recorder.m_hrLast = eraser->EraseMedia();
    if (FAILED(recorder.m_hrLast)) ReportFailure("the disc was not erased", recorder.m_hrLast);
  }
  // Reached on every path once the eraser exists, so its one reference is dropped whether or not
  // the erase ran.
  eraser->Release();
  return recorder.m_hrLast;
}

int RunEraseCommand(const CStringList& args) {
  CUtf8String drive = GetOptionArgument(args, "/erase", 1);
  CDiscRecorder* recorder = FindRecorderForDrive(drive);
  // Without a recorder the command exits with 1 and prints no line of its own.
  if (recorder == nullptr) return 1;

  printf("-erasing the disk\r\n");
  HRESULT hr;
  {
    CStopWatch stopWatch(StopPhase::kErasing);
    hr = EraseDisc(*recorder);
  }
  if (SUCCEEDED(hr))
    printf("-erase complete\r\n");
  else
    printf("Fatal Error: %s", ImapiErrorText(hr).GetText());
  delete recorder;
  return SUCCEEDED(hr) ? 0 : 1;
}
