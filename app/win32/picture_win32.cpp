#include "picture_win32.h"

#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>

#include "win32_text.h"

namespace orvantis::win32 {
namespace {

std::string DescribeResult(HRESULT result) {
  char number[16];
  (void)std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  return SystemMessage(static_cast<DWORD>(result)) + " (" + number + ")";
}

// A stream over a copy of `bytes`, in the movable global memory that OLE's streams
// are made of. Returns the stream, or what failed.
std::optional<std::string> OpenStream(std::span<const unsigned char> bytes, IStream** stream) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return SystemMessage(GetLastError());
  void* copy = GlobalLock(memory);
  if (!copy) {
    const DWORD error = GetLastError();
    GlobalFree(memory);
    return SystemMessage(error);
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  if (const HRESULT made = CreateStreamOnHGlobal(memory, TRUE, stream); FAILED(made)) {
    GlobalFree(memory);
    return DescribeResult(made);
  }
  return std::nullopt;
}

bool operator==(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

}  // namespace

Picture::~Picture() {
  if (ole_) ole_->Release();
}

std::optional<std::string> Picture::Load(std::span<const unsigned char> jpeg) {
  IStream* stream = nullptr;
  if (auto failure = OpenStream(jpeg, &stream)) return failure;
  IPicture* loaded = nullptr;
  const HRESULT result = OleLoadPicture(stream, static_cast<LONG>(jpeg.size()), FALSE, IID_IPicture,
                                        reinterpret_cast<void**>(&loaded));
  stream->Release();
  if (FAILED(result)) return DescribeResult(result);
  if (ole_) ole_->Release();
  ole_ = loaded;
  decoded_ = nullptr;
  decodedSize_ = {};
  scaled_.Reset();
  short type = PICTYPE_NONE;
  OLE_HANDLE handle = 0;
  BITMAP bitmap{};
  if (FAILED(ole_->get_Type(&type)) || type != PICTYPE_BITMAP ||
      FAILED(ole_->get_Handle(&handle)) ||
      !GetObjectW(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), sizeof bitmap,
                  &bitmap)) {
    return "no bitmap came out of the decoded picture";
  }
  decoded_ = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
  decodedSize_ = {bitmap.bmWidth, bitmap.bmHeight};
  return std::nullopt;
}

// Scaled with the halftone filter, which averages the pixels it shrinks and blends
// those it grows, where the default mode would drop or repeat whole pixels.
bool Picture::ScaleTo(SIZE size) {
  scaled_.Reset();
  scaledSize_ = {};
  if (!decoded_) return false;
  if (size == decodedSize_) return true;
  WindowDc screen(nullptr);
  GdiObject<HBITMAP> scaled(CreateCompatibleBitmap(screen.Get(), size.cx, size.cy));
  MemoryDc source(screen.Get());
  MemoryDc target(screen.Get());
  if (!scaled || !source.Get() || !target.Get()) return false;
  {
    Selection sourceBitmap(source.Get(), decoded_);
    Selection targetBitmap(target.Get(), scaled.Get());
    SetStretchBltMode(target.Get(), HALFTONE);
    SetBrushOrgEx(target.Get(), 0, 0, nullptr);  // as HALFTONE requires
    if (!StretchBlt(target.Get(), 0, 0, size.cx, size.cy, source.Get(), 0, 0, decodedSize_.cx,
                    decodedSize_.cy, SRCCOPY)) {
      return false;
    }
  }
  scaled_ = std::move(scaled);
  scaledSize_ = size;
  return true;
}

// When the scaled bitmap is missing (scaling failed, for want of memory, say), the
// decoded one is drawn at its own size, a smaller picture in the right corner: it
// is not stretched here, which would redo the scaling on every paint, nor blitted
// at the place's size, which would read past its edge.
SIZE Picture::DrawnSize(const LayoutRect& place) const {
  const SIZE wanted = {place.width, place.height};
  if (scaled_ && scaledSize_ == wanted) return scaledSize_;
  return decodedSize_;
}

void Picture::Draw(HDC context, const LayoutRect& place) const {
  const SIZE drawn = DrawnSize(place);
  const HBITMAP shown = drawn == decodedSize_ ? decoded_ : scaled_.Get();
  if (!shown) return;
  MemoryDc pictureDc(context);
  Selection selected(pictureDc.Get(), shown);
  BitBlt(context, place.left, place.top, drawn.cx, drawn.cy, pictureDc.Get(), 0, 0, SRCCOPY);
}

}  // namespace orvantis::win32
