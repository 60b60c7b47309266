// The fake's progress events: what a test scripts a write or an erase to raise, and the connection point
// through which the fake data writer and eraser offer them.
#pragma once

#include <vector>

#include "platform/com.h"
#include "platform/imapi2.h"
#include "platform/interface_defaults.h"

namespace fake {

class World;
class FakeEventPoint;

/// One event a fake write raises: the fields its IDiscFormat2DataEventArgs gives.
struct WriteEvent {
  IMAPI_FORMAT2_DATA_WRITE_ACTION action = IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA;
  LONG startLba = 0;
  LONG sectorCount = 0;
  LONG lastWrittenLba = 0;  // also given as the last sector read
  LONG elapsedSeconds = 0;
  LONG remainingSeconds = 0;
  bool throughInvoke = false;  // delivered through IDispatch::Invoke (DISPID 512) instead of the vtable
};

/// One event a fake erase raises.
struct EraseEvent {
  LONG elapsedSeconds = 0;
  LONG totalSeconds = 0;
  bool throughInvoke = false;
};

/// IConnectionPointContainer for a fake data writer or eraser, which supplies IUnknown. The point it hands
/// out ("IConnectionPoint#n" in the ledger) is created at the first FindConnectionPoint; each event's
/// arguments object ("IDiscFormat2DataEventArgs#n") lives in the ledger too. A sink still advised when the
/// point is released is a ledger problem.
/// Calls logged: "IConnectionPointContainer::FindConnectionPoint", "IConnectionPoint::Advise",
/// "IConnectionPoint::Unadvise", "DDiscFormat2DataEvents::Update", "DDiscFormat2EraseEvents::Update";
/// faults can be injected into the first three.
class EventSource : public platform::InterfaceDefaults<IConnectionPointContainer> {
 public:
  EventSource(World* world, const IID& events);

  /// The point for the source's event interface; CONNECT_E_NOCONNECTION for another.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  /// Raises each event, in order, on every advised sink of a data writer's events. The late events follow
  /// on another thread when a sink is unadvised, before Unadvise returns, as events the system still had
  /// on their way when the program unsubscribed.
  void RaiseWrite(IDispatch* object, const std::vector<WriteEvent>& events,
                  const std::vector<WriteEvent>& lateEvents);
  /// The same for an eraser's events.
  void RaiseErase(IDispatch* object, const std::vector<EraseEvent>& events);
  /// Gives back the point; called at the owner's last Release.
  void ReleaseEvents();

 private:
  World* m_pEventWorld;
  const IID& m_events;
  FakeEventPoint* m_pPoint;
};

}  // namespace fake
