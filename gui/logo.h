// The logo shown in both dialogs and the icon of every dialog window.
#pragma once

class wxBitmap;
class wxIcon;

// The 48x48 logo: a PNG appended to the program's own file after the
// configuration block, scaled to 48x48, else the embedded one. Built once.
const wxBitmap &LogoBitmap();
// The 32x32 window icon.
const wxIcon &WindowIcon();
