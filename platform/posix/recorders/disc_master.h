// MsftDiscMaster2 on Linux: the list of recorders, taken once when the object is made.
#pragma once

#include <string>
#include <vector>

#include "platform/imapi2.h"
#include "platform/posix/runtime/com_object.h"

namespace platform {
namespace posix {

class DiscMaster : public ComObject<DiscMaster, IDiscMaster2> {
 public:
  /// Discovers the recorders (the setting's entries and libburn's drives).
  DiscMaster();
  /// S_OK, or why the recorders could not be listed (an ambiguous setting), for the class factory.
  HRESULT DiscoveryResult() const { return m_discoveryResult; }

  /// True when at least one recorder exists.
  HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  /// The recorder's unique id; E_INVALIDARG for an index outside 0..count-1.
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) override;

 private:
  ~DiscMaster() override = default;

  std::vector<std::string> m_uniqueIds;
  HRESULT m_discoveryResult;
};

}  // namespace posix
}  // namespace platform
