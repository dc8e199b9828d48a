/*
 * Builds the wxWidgets window behind the progress dialog and connects it to the logic object.
 * CreateProgressWindow lets BuildWindow lay out the header, gauge, Cancel button and hidden
 * statistics, and only then sets DialogWindow and calls Initialize, which looks controls up by id.
 * The hidden controls still take the texts the logic writes, so their ids must match those in
 * NProgressItem.
 */
#include "gui/progress_window.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/progress_dialog.h"

using namespace NWindows::NControl;

namespace {

const wchar_t kMessage[] =
    L"Tarvelle is preparing the Tarvelle Wizard\nwhich will install this application. Please wait.";
constexpr long kGaugeStyle = 0x100;  // no orientation bit: horizontal

class CProgressDialogImpl : public CModalDialogImpl {
 public:
  explicit CProgressDialogImpl(CDialog *logic) : CModalDialogImpl(logic) {}

  bool BuildWindow(wxWindow *parent);

 private:
  // A hidden label/value column of the statistics block.
  wxBoxSizer *StatColumn(int topId, const wxString &top, int bottomId, const wxString &bottom,
                         bool values);
};

// Stacks two labels. With values set they align right and share the spare room; captions keep
// their natural size.
wxBoxSizer *CProgressDialogImpl::StatColumn(int topId, const wxString &top, int bottomId,
                                            const wxString &bottom, bool values) {
  auto *column = new wxBoxSizer(wxVERTICAL);
  const long style = values ? wxALIGN_RIGHT : 0;
  const int proportion = values ? 1 : 0;
  const int flags = values ? (wxEXPAND | wxALL) : wxALL;
  for (auto [id, text] : {std::pair<int, wxString>{topId, top}, {bottomId, bottom}}) {
    // The label is a child of the window, which deletes it; the sizer only places it.
    auto *label = new wxStaticText(this, id, text, wxDefaultPosition, wxDefaultSize, style);
    label->Hide();
    column->Add(label, proportion, flags, 5);
  }
  return column;
}

bool CProgressDialogImpl::BuildWindow(wxWindow *parent) {
  if (!Build(parent, kProgressDialogKind, "Progress"))
    return false;
  SetMinSize(wxSize(369, 250));

  auto *top = new wxBoxSizer(wxVERTICAL);
  auto *main = new wxBoxSizer(wxVERTICAL);

  wxTextCtrl *message = AddLogoHeader(main, kMessage, wxEXPAND | wxALL);
  message->SetBackgroundColour(wxColour(0, 0, 0, 0));
  message->SetMinSize(wxSize(360, 40));

  auto *bar = new wxBoxSizer(wxHORIZONTAL);
  // This stretching spacer and its twin after the gauge share the spare width equally, which keeps
  // the gauge centred.
  bar->Add(0, 0, 1, wxEXPAND, 5);
  auto *gauge = new wxGauge(this, NProgressItem::kGauge, 100, wxDefaultPosition, wxSize(400, -1),
                            kGaugeStyle, wxDefaultValidator, "gauge");
  gauge->SetValue(0);
  bar->Add(gauge, 0, wxEXPAND | wxALL, 5);
  bar->Add(0, 0, 1, wxEXPAND, 5);
  main->Add(bar, 0, wxEXPAND | wxALL, 5);

  // wxID_CANCEL is the id kCancel stands for, so ShowFinalResults can turn this button into the
  // Close button.
  auto *cancel = new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
  cancel->SetFocus();
  main->Add(cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

  auto *line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                "staticLine");
  line->Hide();
  main->Add(line, 0, wxEXPAND | wxALL, 5);
  top->Add(main, 0, wxEXPAND, 5);

  auto *stats = new wxBoxSizer(wxHORIZONTAL);
  // Caption and value columns alternate with equal weight, and each value column lists its ids in
  // the order of the captions to its left.
  stats->Add(StatColumn(3900, "Elapsed time:", 1032, "Files:", false), 1, 0, 5);
  stats->Add(StatColumn(NProgressItem::kElapsed, "", NProgressItem::kFiles, "", true), 1, 0, 5);
  stats->Add(StatColumn(3902, "Total Size:", 3904, "Processed:", false), 1, 0, 5);
  stats->Add(StatColumn(NProgressItem::kTotalSize, "", NProgressItem::kProcessed, "", true), 1, 0,
             5);
  top->Add(stats, 0, wxEXPAND, 5);

  auto *pauseRow = new wxBoxSizer(wxVERTICAL);
  // Although hidden, the button needs its label: Initialize reads it as the text to restore after
  // a pause.
  auto *pause = new wxButton(this, NProgressItem::kPause, "&Pause", wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "button");
  pause->Hide();
  pauseRow->Add(pause, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  top->Add(pauseRow, 0, wxEXPAND, 5);

  // The current item: kept for the logic, outside every sizer.
  auto *current = new wxStaticText(this, NProgressItem::kCurrentItem, "", wxDefaultPosition,
                                   wxSize(0, 0), wxALIGN_CENTRE_HORIZONTAL, "staticText");
  current->Hide();

  // Fit keeps the minimum size set above (SetSizerAndFit would replace it).
  SetSizer(top);
  top->Fit(this);
  Layout();
  // Comes after Fit, as centring depends on the final size.
  Centre(wxBOTH);
  BindTimer();
  return true;
}

}  // namespace

CModalDialogImpl *CreateProgressWindow(CDialog *logic, wxWindow *parent) {
  auto *window = new CProgressDialogImpl(logic);
  if (!window->BuildWindow(parent)) {
    // The window still belongs to this function, as DialogWindow is assigned only after a
    // successful build.
    delete window;
    return nullptr;
  }
  // Has to precede Initialize, which fetches controls and releases the worker, whose finish
  // message may then be sent to this dialog.
  logic->DialogWindow = window;
  logic->Initialize();
  return window;
}
