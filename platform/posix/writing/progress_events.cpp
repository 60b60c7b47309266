// The event points and the data writer's event arguments.
#include "platform/posix/writing/progress_events.h"

#include <algorithm>

namespace platform {
namespace posix {

namespace {

// The connection-point result codes of the system's headers.
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeResult(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeResult(0x80040202);

// The arguments of one Update: a copy of the progress at the moment it was raised, so later
// Reports cannot change what a sink already holds. Each getter writes one field, or returns
// E_POINTER for a null out pointer.
class DataEventArgs : public ComObject<DataEventArgs, IDiscFormat2DataEventArgs> {
 public:
  explicit DataEventArgs(const WriteProgress& progress)
      : ComObject(IID_IDiscFormat2DataEventArgs), m_progress(progress) {}

  // A listener may ask for the base interfaces too.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // IDiscFormat2DataEventArgs extends both of these interfaces, so the same pointer answers
    // them. A null ppv goes on to the base class to be refused there.
    if (ppv != nullptr && (riid == IID_IWriteEngine2EventArgs || riid == IID_IDispatch)) {
      *ppv = static_cast<IDiscFormat2DataEventArgs*>(this);
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE get_StartLba(LONG* value) override { return Give(m_progress.startLba, value); }
  HRESULT STDMETHODCALLTYPE get_SectorCount(LONG* value) override {
    return Give(m_progress.sectorCount, value);
  }
  HRESULT STDMETHODCALLTYPE get_LastReadLba(LONG* value) override {
    return Give(m_progress.lastReadLba, value);
  }
  HRESULT STDMETHODCALLTYPE get_LastWrittenLba(LONG* value) override {
    return Give(m_progress.lastWrittenLba, value);
  }
  HRESULT STDMETHODCALLTYPE get_ElapsedTime(LONG* value) override {
    return Give(m_progress.elapsedSeconds, value);
  }
  HRESULT STDMETHODCALLTYPE get_RemainingTime(LONG* value) override {
    return Give(m_progress.remainingSeconds, value);
  }
  HRESULT STDMETHODCALLTYPE get_TotalTime(LONG* value) override {
    // The total is the sum of the two, not a separate estimate: for example, 30 s elapsed and 90 s
    // remaining gives 120.
    return Give(m_progress.elapsedSeconds + m_progress.remainingSeconds, value);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentAction(IMAPI_FORMAT2_DATA_WRITE_ACTION* value) override {
    if (value == nullptr) return E_POINTER;
    *value = m_progress.action;
    return S_OK;
  }

 private:
  ~DataEventArgs() override = default;
  static HRESULT Give(LONG field, LONG* value) {
    if (value == nullptr) return E_POINTER;
    *value = field;
    return S_OK;
  }

  WriteProgress m_progress;
};

}  // namespace

// Cookies start at 1, so the 0 that a failed Advise writes never names a connection.
EventPoint::EventPoint(const IID& events)
    : ComObject(IID_IConnectionPoint), m_events(events), m_nextCookie(1) {}

EventPoint::~EventPoint() {
  // These are the references QueryInterface added in Advise.
  for (const Connection& connection : m_sinks) connection.sink->Release();
}

HRESULT EventPoint::GetConnectionInterface(IID* pIID) {
  if (pIID == nullptr) return E_POINTER;
  *pIID = m_events;
  return S_OK;
}

HRESULT EventPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pUnkSink == nullptr || pdwCookie == nullptr) return E_POINTER;
  *pdwCookie = 0;
  void* sink = nullptr;
  // The pointer kept is the one for the event interface, which is what lets the Raise functions
  // cast it straight to DDiscFormat2DataEvents or DDiscFormat2EraseEvents.
  if (FAILED(pUnkSink->QueryInterface(m_events, &sink)) || sink == nullptr) return CONNECT_E_CANNOTCONNECT;
  m_sinks.push_back(Connection{m_nextCookie, static_cast<IUnknown*>(sink)});
  *pdwCookie = m_nextCookie++;
  return S_OK;
}

HRESULT EventPoint::Unadvise(DWORD dwCookie) {
  auto found = std::find_if(m_sinks.begin(), m_sinks.end(), [dwCookie](const Connection& connection) {
    return connection.cookie == dwCookie;
  });
  if (found == m_sinks.end()) return CONNECT_E_NOCONNECTION;
  IUnknown* sink = found->sink;
  // The entry is erased before the sink is released, so the list no longer names a sink whose last
  // reference may be going.
  m_sinks.erase(found);
  sink->Release();
  return S_OK;
}

// A copy is returned, so callers can walk it while a sink unadvises and m_sinks changes
// underneath.
std::vector<IUnknown*> EventPoint::Sinks() const {
  std::vector<IUnknown*> sinks;
  for (const Connection& connection : m_sinks) sinks.push_back(connection.sink);
  return sinks;
}

HRESULT FindEventPoint(EventPoint* events, REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  IID offered;
  events->GetConnectionInterface(&offered);
  if (riid != offered) return CONNECT_E_NOCONNECTION;
  events->AddRef();
  *ppCP = events;
  return S_OK;
}

void RaiseWriteProgress(EventPoint* events, IDispatch* object, const WriteProgress& progress) {
  // Without sinks, no arguments object is built at all.
  if (!events->HasSinks()) return;
  DataEventArgs* arguments = new DataEventArgs(progress);
  // A sink may unadvise from its Update: each is held while it is called.
  for (IUnknown* sink : events->Sinks()) {
    sink->AddRef();
    static_cast<DDiscFormat2DataEvents*>(sink)->Update(object, arguments);
    sink->Release();
  }
  // A sink that keeps the arguments past its Update must hold its own reference.
  arguments->Release();
}

void RaiseEraseProgress(EventPoint* events, IDispatch* object, LONG elapsedSeconds, LONG totalSeconds) {
  for (IUnknown* sink : events->Sinks()) {
    sink->AddRef();
    static_cast<DDiscFormat2EraseEvents*>(sink)->Update(object, elapsedSeconds, totalSeconds);
    sink->Release();
  }
}

WriteReporter::WriteReporter(EventPoint* events, IDispatch* object)
    : m_pEvents(events), m_pObject(object), m_start(Clock::now()), m_bRaised(false) {
  m_lastEvent = m_actionStart = m_start;
}

void WriteReporter::SetSession(int64_t startLba, int64_t sectorCount) {
  m_progress.startLba = static_cast<LONG>(startLba);
  m_progress.sectorCount = static_cast<LONG>(sectorCount);
  // Until the first Report, both last sectors sit at the session's start.
  m_progress.lastReadLba = m_progress.lastWrittenLba = m_progress.startLba;
}

void WriteReporter::Report(IMAPI_FORMAT2_DATA_WRITE_ACTION action, int64_t done, int64_t total, bool final) {
  Clock::time_point now = Clock::now();
  // The first report, a change of action, or a final report is always raised; any other report
  // waits until 500 ms have passed since the last event.
  bool changed = !m_bRaised || action != m_progress.action;
  if (changed) m_actionStart = now;
  if (!changed && !final && now - m_lastEvent < std::chrono::milliseconds(500)) return;
  if (!m_pEvents->HasSinks()) return;
  // Done is clamped to 0..total.
  done = std::max<int64_t>(0, std::min(done, total));
  m_progress.action = action;
  // While verifying, the sectors read back stand for the same share of the session.
  int64_t sectors = total > 0 ? done * m_progress.sectorCount / total : 0;
  if (action == IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA) {
    m_progress.lastReadLba = m_progress.lastWrittenLba = static_cast<LONG>(m_progress.startLba + sectors);
  } else if (action == IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING) {
    // While verifying, the whole session counts as written.
    m_progress.lastWrittenLba = m_progress.startLba + m_progress.sectorCount;
    m_progress.lastReadLba = static_cast<LONG>(m_progress.startLba + sectors);
  }
  double seconds = std::chrono::duration<double>(now - m_start).count();
  double inAction = std::chrono::duration<double>(now - m_actionStart).count();
  m_progress.elapsedSeconds = static_cast<LONG>(seconds);
  // What is left of the action at the pace it has kept so far.
  m_progress.remainingSeconds =
      done > 0 && total > 0 ? static_cast<LONG>(inAction * static_cast<double>(total - done) / done + 0.5)
                            : 0;
  // Only a raised event restarts the half-second wait.
  m_lastEvent = now;
  m_bRaised = true;
  RaiseWriteProgress(m_pEvents, m_pObject, m_progress);
}

}  // namespace posix
}  // namespace platform
