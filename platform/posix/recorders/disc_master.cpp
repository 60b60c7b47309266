// The recorder enumerator.
#include "platform/posix/recorders/disc_master.h"

#include "platform/posix/drives/burn_drive.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/recorders/recorders.h"
#include "platform/posix/runtime/bstr_text.h"

namespace platform {
namespace posix {

// The recorders are listed only here, so every later call answers from this list, and a recorder
// attached afterwards shows only in a new object. A failed listing is reported on standard error
// and its code is kept for DiscoveryResult. Any recorders the listing still filled in are kept as
// well.
DiscMaster::DiscMaster() : ComObject(IID_IDiscMaster2) {
  std::vector<RecorderTarget> recorders;
  std::string problem;
  m_discoveryResult = ListRecorders(&recorders, &problem);
  if (FAILED(m_discoveryResult)) ReportProblem(problem);
  for (const RecorderTarget& recorder : recorders) m_uniqueIds.push_back(recorder.uniqueId);
  // With no recorder at all, a drive the scan could not open is the likely reason.
  if (SUCCEEDED(m_discoveryResult) && recorders.empty())
    for (const std::string& reason : DriveNodesRefused()) ReportProblem(reason);
}

HRESULT DiscMaster::get_IsSupportedEnvironment(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = m_uniqueIds.empty() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT DiscMaster::get_Count(LONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<LONG>(m_uniqueIds.size());
  return S_OK;
}

HRESULT DiscMaster::get_Item(LONG index, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  // Negative and too-large indexes are both refused with *value left null: with two recorders,
  // index 2 gives E_INVALIDARG.
  if (index < 0 || static_cast<size_t>(index) >= m_uniqueIds.size()) return E_INVALIDARG;
  *value = ToBstr(m_uniqueIds[static_cast<size_t>(index)]);
  // A null from ToBstr is reported as E_OUTOFMEMORY.
  return *value == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace posix
}  // namespace platform
