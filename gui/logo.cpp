#include "gui/logo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "common/own_image.h"
#include "common/read_exact.h"
#include "gui/gui_thread.h"
#include "gui/logo_png.h"
#include "gui/png_extent.h"
#include "gui/window_icon_xpm.h"

namespace {

constexpr int kLogoSize = 48;

// The appended image's bytes: exactly the PNG, up to its IEND chunk. The
// toolkit's PNG reader does not stop at the end of its input, so a damaged
// image read straight from the file could keep it reading for a very long
// time; given only the image's own bytes it fails at once.
bool ReadAppendedPng(std::string &png) {
  uint32_t offset = 0;
  if (!FindAppendedLogo(offset))
    return false;
  const int fd = OwnImageDescriptor();
  struct stat st;
  uint64_t end = 0;
  if (fd < 0 || fstat(fd, &st) != 0 || !FindPngEnd(fd, offset, static_cast<uint64_t>(st.st_size), end))
    return false;
  png.resize(static_cast<size_t>(end - offset));
  return ReadExactAt(fd, &png[0], png.size(), offset);
}

// The appended image scaled to the logo size, or an invalid image when
// there is none or it cannot be read or decoded (the embedded logo is shown
// then).
wxImage LoadAppendedLogo() {
  try {
    std::string png;
    if (!ReadAppendedPng(png))
      return wxImage();
    wxMemoryInputStream stream(png.data(), png.size());
    wxImage image;
    wxLogNull quiet;  // a damaged image is no error to report
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk())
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

// Registers the toolkit's PNG decoder once.
void RegisterPngDecoder() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
    wxImage::AddHandler(new wxPNGHandler);
}

}  // namespace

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
