#include "gui/logo.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "common/own_image.h"
#include "gui/gui_thread.h"
#include "gui/logo_png.h"
#include "gui/window_icon_xpm.h"

namespace {

constexpr int kLogoSize = 48;

// The appended image, or an invalid image when there is none or it cannot
// be read or decoded (the embedded logo is shown then).
wxImage LoadAppendedLogo() {
  uint32_t offset = 0;
  if (!FindAppendedLogo(offset))
    return wxImage();
  try {
    wxFileInputStream file(wxString(OwnImagePath().c_str(), wxConvLibc));
    if (!file.IsOk() || file.SeekI(offset) == wxInvalidOffset)
      return wxImage();
    wxImage image;
    if (!image.LoadFile(file, wxBITMAP_TYPE_PNG) || !image.IsOk())
      return wxImage();
    return image.Scale(kLogoSize, kLogoSize, wxIMAGE_QUALITY_HIGH);
  } catch (...) {
    return wxImage();
  }
}

const wxBitmap *AppendedLogo() {
  // Built once; never freed, so no toolkit object outlives the toolkit's
  // clean-up in a destructor at exit.
  static const wxBitmap *logo = [] {
    const wxImage image = LoadAppendedLogo();
    return image.IsOk() ? new wxBitmap(image) : nullptr;
  }();
  return logo;
}

const wxBitmap &EmbeddedLogo() {
  static const wxBitmap *logo = [] {
    wxMemoryInputStream stream(kEmbeddedLogoPng, sizeof(kEmbeddedLogoPng));
    return new wxBitmap(wxImage(stream, wxBITMAP_TYPE_PNG));
  }();
  return *logo;
}

}  // namespace

void RegisterPngDecoder() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
    wxImage::AddHandler(new wxPNGHandler);
}

const wxBitmap &LogoBitmap() {
  VerifyGuiThread();
  RegisterPngDecoder();
  if (const wxBitmap *appended = AppendedLogo())
    return *appended;
  return EmbeddedLogo();
}

const wxIcon &WindowIcon() {
  VerifyGuiThread();
  static const wxIcon *icon = new wxIcon(kWindowIconXpm);
  return *icon;
}
