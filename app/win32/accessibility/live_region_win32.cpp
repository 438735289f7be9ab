#include "live_region_win32.h"

#include <cstdio>

#include "win32_text.h"

namespace orvantis::win32::accessibility {
namespace {

// The annotation service and its interface, as oleacc.h names them. Defined here:
// mingw-w64's libuuid keeps them in one object with hundreds of other ids, which
// would add some 34 KiB to the program.
constexpr CLSID kAnnotationService = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kAnnotationInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
// UI Automation's LiveSetting property and its value Assertive, from
// uiautomationcoreapi.h and uiautomationcore.h, which mingw-w64 lacks.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kAssertive = 2;
// Windows 8's EVENT_OBJECT_LIVEREGIONCHANGED, declared only for programs that need it.
constexpr DWORD kLiveRegionChanged = 0x8019;

std::string DescribeResult(HRESULT result) {
  char number[16];
  (void)std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  return SystemMessage(static_cast<DWORD>(result)) + " (error " + number + ")";
}

}  // namespace

std::optional<std::string> AssertiveLiveRegion::Mark(HWND control) {
  Clear();
  IAccPropServices* annotations = nullptr;
  const HRESULT made =
      CoCreateInstance(kAnnotationService, nullptr, CLSCTX_INPROC_SERVER, kAnnotationInterface,
                       reinterpret_cast<void**>(&annotations));
  if (FAILED(made)) return "the annotation service could not be made: " + DescribeResult(made);
  control_ = control;
  VARIANT assertive;
  VariantInit(&assertive);
  assertive.vt = VT_I4;
  assertive.lVal = kAssertive;
  const HRESULT set = annotations->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT),
                                               CHILDID_SELF, kLiveSettingProperty, assertive);
  if (SUCCEEDED(set)) {
    annotations_ = annotations;
    return std::nullopt;
  }
  annotations->Release();
  // Wine's annotation service stores nothing: the control is announced all the same.
  if (set == E_NOTIMPL) return std::nullopt;
  return "the live setting could not be set: " + DescribeResult(set);
}

void AssertiveLiveRegion::Clear() {
  if (!annotations_) return;
  const MSAAPROPID properties[] = {kLiveSettingProperty};
  const HRESULT cleared = annotations_->ClearHwndProps(control_, static_cast<DWORD>(OBJID_CLIENT),
                                                       CHILDID_SELF, properties, 1);
  if (FAILED(cleared)) {
    // Nothing depends on it any more; the window is going. Said, not hidden.
    (void)std::fprintf(stderr, "OrvantisDemo: the live setting could not be cleared: %s\n",
                       DescribeResult(cleared).c_str());
  }
  annotations_->Release();
  annotations_ = nullptr;
}

void AssertiveLiveRegion::Announce() const {
  if (control_) NotifyWinEvent(kLiveRegionChanged, control_, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace orvantis::win32::accessibility
