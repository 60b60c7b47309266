// The progress events of the posix data writer and eraser: a connection point per event interface, and
// the raising of DDiscFormat2DataEvents::Update (with its arguments object) and
// DDiscFormat2EraseEvents::Update.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/imapi2.h"
#include "platform/posix/runtime/com_object.h"

namespace platform {
namespace posix {

/// Where a listener subscribes to one event interface. Advise asks the sink for that interface and keeps
/// a reference to it until Unadvise or the point's end; the sinks are called on the thread that raises.
class EventPoint : public ComObject<EventPoint, IConnectionPoint> {
 public:
  explicit EventPoint(const IID& events);

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
  /// CONNECT_E_CANNOTCONNECT when the sink does not offer the event interface.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  /// CONNECT_E_NOCONNECTION for a cookie no Advise gave (or one given back already).
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;

  bool HasSinks() const { return !m_sinks.empty(); }
  /// The advised sinks, each as the event interface; no references added.
  std::vector<IUnknown*> Sinks() const;

 private:
  ~EventPoint() override;

  struct Connection {
    DWORD cookie;
    IUnknown* sink;
  };
  const IID& m_events;
  std::vector<Connection> m_sinks;
  DWORD m_nextCookie;
};

/// The connection point for riid in a container offering only events (ppCP: an added reference);
/// CONNECT_E_NOCONNECTION for another interface.
HRESULT FindEventPoint(EventPoint* events, REFIID riid, IConnectionPoint** ppCP);

/// One state of a data writer's write, as its event arguments give it.
struct WriteProgress {
  IMAPI_FORMAT2_DATA_WRITE_ACTION action = IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA;
  LONG startLba = 0;        // the session's first sector
  LONG sectorCount = 0;     // the session's sectors
  LONG lastReadLba = 0;     // the last sector taken from the image (or read back while verifying)
  LONG lastWrittenLba = 0;  // startLba + the sectors written so far
  LONG elapsedSeconds = 0;
  LONG remainingSeconds = 0;
};

/// Calls Update(object, arguments) on each sink of events, through the vtable, with a new arguments
/// object carrying progress (released once every sink is called).
void RaiseWriteProgress(EventPoint* events, IDispatch* object, const WriteProgress& progress);

/// Calls the eraser's Update(object, elapsed, estimated total) on each sink of events.
void RaiseEraseProgress(EventPoint* events, IDispatch* object, LONG elapsedSeconds, LONG totalSeconds);

/// A write's states turned into events: each change of action raises one, and progress within an action
/// one at most every half second. Times count from the reporter's creation.
class WriteReporter {
 public:
  /// events and object must outlive the reporter; no references are taken.
  WriteReporter(EventPoint* events, IDispatch* object);

  /// The session the write fills.
  void SetSession(int64_t startLba, int64_t sectorCount);
  /// done of total units of action are over (sectors written, or sectors read back while verifying).
  /// final raises even within half a second of the last event.
  void Report(IMAPI_FORMAT2_DATA_WRITE_ACTION action, int64_t done, int64_t total, bool final = false);

 private:
  using Clock = std::chrono::steady_clock;

  EventPoint* m_pEvents;
  IDispatch* m_pObject;
  WriteProgress m_progress;
  Clock::time_point m_start;
  Clock::time_point m_lastEvent;
  Clock::time_point m_actionStart;
  bool m_bRaised;
};

}  // namespace posix
}  // namespace platform
