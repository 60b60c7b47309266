// The event sinks. The system may call a sink's Update through its vtable or through IDispatch::Invoke, so
// each answers both, and it may call them on threads of its own (the program's apartment is the
// multi-threaded one), so the sinks count their references atomically and draw only through the gate.
#include "disc/progress_display.h"

#include <atomic>
#include <mutex>

#include "disc/failure_reasons.h"
#include "disc/stop_requests.h"
#include "platform/interface_defaults.h"

/// The line the sinks draw on, behind a gate the display closes before it unsubscribes. A drawing and the
/// closing take turns, so an event on another thread either finishes drawing before the gate closes or
/// finds it closed, and never touches the line once the display has let it go.
class CProgressGate {
 public:
  explicit CProgressGate(CProgressLine* line) : m_pLine(line) {}
  void Show(const CProgressText& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pLine != nullptr) m_pLine->Show(text);
  }
  /// A reason line in place of the progress line, which the next event draws again below it.
  void Interject(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pLine != nullptr) m_pLine->Clear();
    PrintReason(text);
  }
  void Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_pLine = nullptr;
  }

 private:
  std::mutex m_lock;
  CProgressLine* m_pLine;  // null once closed
};

namespace {

/// Reference counting and QueryInterface of a sink of the event interface Events.
template <class Events>
class CSink : public platform::DispatchDefaults<Events> {
 public:
  CSink(const IID& events, std::shared_ptr<CProgressGate> gate)
      : m_events(events), m_gate(std::move(gate)), m_nRefs(1) {}
  virtual ~CSink() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_events) return E_NOINTERFACE;
    *ppv = static_cast<Events*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_nRefs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }

 protected:
  const IID& m_events;
  std::shared_ptr<CProgressGate> m_gate;

 private:
  std::atomic<ULONG> m_nRefs;
};

// The dispatch argument at index (counted from the last), as IDispatch; null when it is none.
IDispatch* DispatchArgument(const DISPPARAMS* params, UINT index) {
  const VARIANT& argument = params->rgvarg[index];
  if (argument.vt == VT_DISPATCH) return argument.pdispVal;
  return nullptr;
}

bool LongArgument(const DISPPARAMS* params, UINT index, LONG* value) {
  const VARIANT& argument = params->rgvarg[index];
  if (argument.vt != VT_I4) return false;
  *value = argument.lVal;
  return true;
}

// Cancels the write of the data writer an event comes from.
void CancelWrite(IDispatch* object) {
  IDiscFormat2Data* writer = nullptr;
  if (object == nullptr ||
      FAILED(object->QueryInterface(IID_IDiscFormat2Data, reinterpret_cast<void**>(&writer))) ||
      writer == nullptr)
    return;
  writer->CancelWrite();
  writer->Release();
}

class CWriteSink : public CSink<DDiscFormat2DataEvents> {
 public:
  explicit CWriteSink(std::shared_ptr<CProgressGate> gate)
      : CSink(IID_DDiscFormat2DataEvents, std::move(gate)) {}

  HRESULT STDMETHODCALLTYPE Update(IDispatch* object, IDispatch* progress) override {
    if (progress == nullptr) return E_POINTER;
    IDiscFormat2DataEventArgs* arguments = nullptr;
    HRESULT hr =
        progress->QueryInterface(IID_IDiscFormat2DataEventArgs, reinterpret_cast<void**>(&arguments));
    if (FAILED(hr) || arguments == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
    CWriteState state{};
    bool complete = SUCCEEDED(arguments->get_CurrentAction(&state.action)) &&
                    SUCCEEDED(arguments->get_StartLba(&state.startLba)) &&
                    SUCCEEDED(arguments->get_SectorCount(&state.sectorCount)) &&
                    SUCCEEDED(arguments->get_LastReadLba(&state.lastReadLba)) &&
                    SUCCEEDED(arguments->get_LastWrittenLba(&state.lastWrittenLba)) &&
                    SUCCEEDED(arguments->get_ElapsedTime(&state.elapsedSeconds)) &&
                    SUCCEEDED(arguments->get_RemainingTime(&state.remainingSeconds));
    arguments->Release();
    if (complete) m_gate->Show(WriteProgressText(state));
    // The system takes a cancel only from within this event (CancelWrite's remarks).
    if (CStopWatch::TakeCancel()) CancelWrite(object);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (dispIdMember != DISPID_DDISCFORMAT2DATAEVENTS_UPDATE) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams == nullptr || pDispParams->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    // The arguments come last first: progress, then object.
    return Update(DispatchArgument(pDispParams, 1), DispatchArgument(pDispParams, 0));
  }
};

class CEraseSink : public CSink<DDiscFormat2EraseEvents> {
 public:
  explicit CEraseSink(std::shared_ptr<CProgressGate> gate)
      : CSink(IID_DDiscFormat2EraseEvents, std::move(gate)) {}

  HRESULT STDMETHODCALLTYPE Update(IDispatch*, LONG elapsedSeconds, LONG estimatedTotalSeconds) override {
    m_gate->Show(EraseProgressText(elapsedSeconds, estimatedTotalSeconds));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (dispIdMember != DISPID_DDISCFORMAT2ERASEEVENTS_UPDATE) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams == nullptr || pDispParams->cArgs != 3) return DISP_E_BADPARAMCOUNT;
    LONG elapsed = 0;
    LONG total = 0;
    if (!LongArgument(pDispParams, 1, &elapsed) || !LongArgument(pDispParams, 0, &total))
      return DISP_E_TYPEMISMATCH;
    return Update(DispatchArgument(pDispParams, 2), elapsed, total);
  }
};

// A console, or a terminal on Linux. The null device and a serial port are character devices too, but have
// no console mode: progress drawn there would only be lost or sent down the line.
bool StandardErrorIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace

CProgressDisplay::CProgressDisplay(IUnknown* source, ProgressKind kind) : m_pPoint(nullptr), m_nCookie(0) {
  // A write's events are also where a stop request cancels it, whether a console shows them or not.
  bool drawn = StandardErrorIsConsole();
  if (source == nullptr || !(drawn || (kind == ProgressKind::kWrite && CStopWatch::Active()))) return;
  IConnectionPointContainer* container = nullptr;
  if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
      container == nullptr)
    return;
  IConnectionPoint* point = nullptr;
  const IID& events = kind == ProgressKind::kWrite ? IID_DDiscFormat2DataEvents : IID_DDiscFormat2EraseEvents;
  HRESULT hr = container->FindConnectionPoint(events, &point);
  container->Release();
  if (FAILED(hr) || point == nullptr) return;
  m_gate = std::make_shared<CProgressGate>(drawn ? &m_line : nullptr);
  IUnknown* sink = kind == ProgressKind::kWrite ? static_cast<IUnknown*>(new CWriteSink(m_gate))
                                                : static_cast<IUnknown*>(new CEraseSink(m_gate));
  DWORD cookie = 0;
  hr = point->Advise(sink, &cookie);
  // The point holds its own reference while the sink is advised.
  sink->Release();
  if (FAILED(hr)) {
    point->Release();
    return;
  }
  m_pPoint = point;
  m_nCookie = cookie;
}

CProgressDisplay::~CProgressDisplay() { Stop(); }

void CProgressDisplay::Interject(const std::string& text) {
  if (m_gate != nullptr)
    m_gate->Interject(text);
  else
    PrintReason(text);
}

void CProgressDisplay::Stop() {
  // Closed first: an event still on its way while the subscription ends draws nothing.
  if (m_gate != nullptr) m_gate->Close();
  if (m_pPoint != nullptr) {
    m_pPoint->Unadvise(m_nCookie);
    m_pPoint->Release();
    m_pPoint = nullptr;
  }
  m_line.Clear();
}
