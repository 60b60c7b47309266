// The fake's connection point and event arguments, kept in the world's ledger like its other objects.
#include "platform/fake/fake_events.h"

#include <algorithm>
#include <thread>

#include "platform/fake/fake_world.h"

namespace fake {

namespace {

// The connection-point result codes (CONNECT_E_NOCONNECTION, CONNECT_E_CANNOTCONNECT).
constexpr HRESULT kNoConnection = MakeResult(0x80040200);
// Returned by Advise when the sink offers no object for the event interface.
constexpr HRESULT kCannotConnect = MakeResult(0x80040202);
constexpr WORD kDispatchMethod = 1;  // DISPATCH_METHOD
const IID kNoInterface = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Holds its own copy of one WriteEvent and answers it through the getters. Each getter first asks
// the world's fault table through Faulted, so a test can make any single getter fail.
class FakeWriteEventArgs : public platform::InterfaceDefaults<IDiscFormat2DataEventArgs>,
                           public World::Object {
 public:
  FakeWriteEventArgs(World* world, const WriteEvent& event)
      : Object(world, "IDiscFormat2DataEventArgs"), m_event(event) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Only QueryInterface goes through Enter, and it answers E_UNEXPECTED when Enter refuses the
    // call.
    if (!Enter("QueryInterface", "")) return E_UNEXPECTED;
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // All four ids get the same pointer, since the event-args interface's vtable begins with those
    // of its bases.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IWriteEngine2EventArgs &&
        riid != IID_IDiscFormat2DataEventArgs)
      return E_NOINTERFACE;
    // The caller owns the reference taken here and must Release it.
    DoAddRef();
    *ppv = static_cast<IDiscFormat2DataEventArgs*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }

  HRESULT STDMETHODCALLTYPE get_StartLba(LONG* value) override {
    return Give("get_StartLba", m_event.startLba, value);
  }
  HRESULT STDMETHODCALLTYPE get_SectorCount(LONG* value) override {
    return Give("get_SectorCount", m_event.sectorCount, value);
  }
  HRESULT STDMETHODCALLTYPE get_LastReadLba(LONG* value) override {
    // get_LastReadLba answers with the event's lastWrittenLba field.
    return Give("get_LastReadLba", m_event.lastWrittenLba, value);
  }
  HRESULT STDMETHODCALLTYPE get_LastWrittenLba(LONG* value) override {
    return Give("get_LastWrittenLba", m_event.lastWrittenLba, value);
  }
  HRESULT STDMETHODCALLTYPE get_ElapsedTime(LONG* value) override {
    return Give("get_ElapsedTime", m_event.elapsedSeconds, value);
  }
  HRESULT STDMETHODCALLTYPE get_RemainingTime(LONG* value) override {
    return Give("get_RemainingTime", m_event.remainingSeconds, value);
  }
  HRESULT STDMETHODCALLTYPE get_TotalTime(LONG* value) override {
    // Derived: elapsed 30 and remaining 90 give a total of 120.
    return Give("get_TotalTime", m_event.elapsedSeconds + m_event.remainingSeconds, value);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentAction(IMAPI_FORMAT2_DATA_WRITE_ACTION* value) override {
    HRESULT hr = S_OK;
    if (Faulted("get_CurrentAction", "", hr)) return hr;
    if (value == nullptr) return E_POINTER;
    *value = m_event.action;
    return S_OK;
  }

 private:
  HRESULT Give(const char* method, LONG field, LONG* value) {
    HRESULT hr = S_OK;
    // A fault is checked before the null check, so a faulted getter fails even when value is null.
    if (Faulted(method, "", hr)) return hr;
    if (value == nullptr) return E_POINTER;
    *value = field;
    return S_OK;
  }

  WriteEvent m_event;
};

// The variant borrows value without AddRef, and Invoke never clears it, so no reference count
// changes.
VARIANT DispatchVariant(IDispatch* value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_DISPATCH;
  variant.pdispVal = value;
  return variant;
}

VARIANT LongVariant(LONG value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_I4;
  variant.lVal = value;
  return variant;
}

// Calls a sink's Update through Invoke; arguments: the last first, as a caller of Invoke gives them.
void Invoke(IUnknown* sink, DISPID id, std::vector<VARIANT> arguments) {
  // rgvarg runs last argument first. DeliverWrite's {arguments, object} therefore reaches Update
  // as (object, arguments), and RaiseErase's {total, elapsed, object} reaches it as (object,
  // elapsed, total).
  DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
  // The sink was given as the event interface, whose vtable starts with IDispatch's.
  reinterpret_cast<IDispatch*>(sink)->Invoke(id, kNoInterface, 0, kDispatchMethod, &params, nullptr, nullptr,
                                             nullptr);
}

// Raises one write event on each sink, through the vtable or through Invoke as the event asks.
void DeliverWrite(World* world, const std::vector<IUnknown*>& sinks, IDispatch* object,
                  const WriteEvent& event) {
  // One args object is shared by every sink for this event and entered in the world's ledger. The
  // closing DoRelease ends this function's hold on it.
  FakeWriteEventArgs* arguments = new FakeWriteEventArgs(world, event);
  world->Adopt(arguments);
  for (IUnknown* sink : sinks) {
    // Logged once per sink and event, so a test can count the deliveries.
    world->Log("DDiscFormat2DataEvents::Update");
    // throughInvoke picks the late-bound path: Invoke with DISPID_DDISCFORMAT2DATAEVENTS_UPDATE
    // instead of calling Update through the vtable.
    if (event.throughInvoke)
      Invoke(sink, DISPID_DDISCFORMAT2DATAEVENTS_UPDATE,
             {DispatchVariant(arguments), DispatchVariant(object)});
    else
      static_cast<DDiscFormat2DataEvents*>(sink)->Update(object, arguments);
  }
  arguments->DoRelease();
}

}  // namespace

// One per EventSource, made on the first FindConnectionPoint. It keeps its sinks as (cookie,
// interface) pairs in the order they were advised.
class FakeEventPoint : public platform::InterfaceDefaults<IConnectionPoint>, public World::Object {
 public:
  FakeEventPoint(World* world, const IID& events) : Object(world, "IConnectionPoint"), m_events(events) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    HRESULT hr = S_OK;
    if (Faulted("QueryInterface", "", hr)) return hr;
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    DoAddRef();
    *ppv = static_cast<IConnectionPoint*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }

  void OnFinalRelease() override {
    // A sink still advised at the last Release is reported to the world as a problem, and the
    // reference held on it is then dropped.
    if (!m_sinks.empty()) m_pWorld->Problem(m_strName + ": a sink was still advised at its last Release");
    for (auto& connection : m_sinks) connection.second->Release();
    m_sinks.clear();
  }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
    HRESULT hr = S_OK;
    if (Faulted("GetConnectionInterface", "", hr)) return hr;
    if (pIID == nullptr) return E_POINTER;
    *pIID = m_events;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    HRESULT hr = S_OK;
    if (Faulted("Advise", "", hr)) return hr;
    if (pUnkSink == nullptr || pdwCookie == nullptr) return E_POINTER;
    void* sink = nullptr;
    // The reference QueryInterface returns is the one the point holds until Unadvise or the final
    // release. S_OK with a null object counts as failure too.
    if (FAILED(pUnkSink->QueryInterface(m_events, &sink)) || sink == nullptr) return kCannotConnect;
    // Cookies start at 1 and rise by one per Advise, so the first sink gets 1 and the second gets
    // 2; no cookie is reused within one point.
    m_sinks.emplace_back(++m_nLastCookie, static_cast<IUnknown*>(sink));
    *pdwCookie = m_nLastCookie;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
    HRESULT hr = S_OK;
    if (Faulted("Unadvise", std::to_string(dwCookie), hr)) return hr;
    auto found =
        std::find_if(m_sinks.begin(), m_sinks.end(),
                     [dwCookie](const std::pair<DWORD, IUnknown*>& c) { return c.first == dwCookie; });
    // An unknown cookie, such as a second Unadvise of the same one, gives kNoConnection and
    // changes nothing.
    if (found == m_sinks.end()) return kNoConnection;
    IUnknown* sink = found->second;
    // Late events reach the sink before it is erased and released, so they arrive while Unadvise
    // is still running.
    if (!m_lateWrite.empty()) DeliverLate(sink);
    m_sinks.erase(found);
    sink->Release();
    return S_OK;
  }

  /// The sinks advised now.
  std::vector<IUnknown*> Sinks() const {
    std::vector<IUnknown*> sinks;
    for (const auto& connection : m_sinks) sinks.push_back(connection.second);
    return sinks;
  }

  std::vector<std::pair<DWORD, IUnknown*>> m_sinks;
  // Write events still on their way when a sink is unadvised, and the writer they come from.
  std::vector<WriteEvent> m_lateWrite;
  IDispatch* m_pLateObject = nullptr;

 private:
  // A thread of the writer's own delivers the late events while the sink is being unadvised, holding the
  // sink with a reference of its own as the system does a sink it calls.
  void DeliverLate(IUnknown* sink) {
    std::vector<WriteEvent> events;
    // Swapping empties m_lateWrite, so only the first sink unadvised afterwards gets these events.
    events.swap(m_lateWrite);
    sink->AddRef();
    std::thread writer([this, sink, &events] {
      for (const WriteEvent& event : events) DeliverWrite(m_pWorld, {sink}, m_pLateObject, event);
      sink->Release();
    });
    // join makes Unadvise wait for every late event. That also keeps the events captured by
    // reference alive for the whole thread.
    writer.join();
  }

  const IID& m_events;
  DWORD m_nLastCookie = 0;
};

// No point exists until FindConnectionPoint first asks for one.
EventSource::EventSource(World* world, const IID& events)
    : m_pEventWorld(world), m_events(events), m_pPoint(nullptr) {}

HRESULT EventSource::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  // Logged before the fault check, so a faulted call still shows in the log.
  m_pEventWorld->Log("IConnectionPointContainer::FindConnectionPoint");
  HRESULT hr = S_OK;
  if (m_pEventWorld->TakeFault("IConnectionPointContainer::FindConnectionPoint", hr)) return hr;
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  if (riid != m_events) return kNoConnection;
  // The point is made once; each later successful call returns the same point with a new reference
  // for the caller.
  if (m_pPoint == nullptr) {
    m_pPoint = new FakeEventPoint(m_pEventWorld, m_events);
    m_pEventWorld->Adopt(m_pPoint);
  }
  m_pPoint->DoAddRef();
  *ppCP = m_pPoint;
  return S_OK;
}

void EventSource::RaiseWrite(IDispatch* object, const std::vector<WriteEvent>& events,
                             const std::vector<WriteEvent>& lateEvents) {
  // Without a point, no client can have advised, so nothing is raised.
  if (m_pPoint == nullptr) return;
  // Events go in order, each to the sinks advised at that moment.
  for (const WriteEvent& event : events) DeliverWrite(m_pEventWorld, m_pPoint->Sinks(), object, event);
  // Replaces any earlier late events; they wait for the next Unadvise.
  m_pPoint->m_lateWrite = lateEvents;
  m_pPoint->m_pLateObject = object;
}

void EventSource::RaiseErase(IDispatch* object, const std::vector<EraseEvent>& events) {
  if (m_pPoint == nullptr) return;
  for (const EraseEvent& event : events) {
    // Iterates a copy of the sinks, so a sink that unadvises during Update does not invalidate the
    // loop.
    for (const auto& connection : std::vector<std::pair<DWORD, IUnknown*>>(m_pPoint->m_sinks)) {
      m_pEventWorld->Log("DDiscFormat2EraseEvents::Update");
      if (event.throughInvoke)
        Invoke(connection.second, DISPID_DDISCFORMAT2ERASEEVENTS_UPDATE,
               {LongVariant(event.totalSeconds), LongVariant(event.elapsedSeconds), DispatchVariant(object)});
      else
        static_cast<DDiscFormat2EraseEvents*>(connection.second)
            ->Update(object, event.elapsedSeconds, event.totalSeconds);
    }
  }
}

void EventSource::ReleaseEvents() {
  // Gives up the source's hold on the point and forgets it. Clients holding their own references
  // keep the point alive, and a later FindConnectionPoint makes a new one.
  if (m_pPoint != nullptr) m_pPoint->DoRelease();
  m_pPoint = nullptr;
}

}  // namespace fake
