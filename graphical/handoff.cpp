/*
 * Carries one start and the process-wide settings across a plain C struct and back. CHandoffPacket
 * mostly lends pointers into the start, its own arrays and the pinned file list, so these must
 * stay unchanged while the packet is in use. CAdoptedHandoff replays the settings through this
 * side's setters and copies the path, password and configuration text into its own start.
 */
#include "graphical/handoff.h"

#include "app/watcher.h"
#include "common/own_image.h"
#include "common/stop_signal.h"
#include "common/wipe.h"
#include "extract/file_names.h"
#include "extract/pinned_files.h"

// Every field is written here and read back in CAdoptedHandoff below,
// next to each other, so that a new one is added to both at once.
CHandoffPacket::CHandoffPacket(CStubStart &start) {
  CStubOptions &opts = start.Options;
  h_.Argc = start.Argc;
  h_.Argv = start.Argv;
  h_.OwnImagePath = OwnImagePath().c_str();
  h_.OwnImageDescriptor = OwnImageDescriptor();
  for (const CPinnedFile &file : PinnedFiles()) {
    pinnedPaths_.push_back(file.Path.c_str());
    pinnedDescriptors_.push_back(file.Descriptor);
    pinnedSizes_.push_back(file.VisibleSize);
  }
  // Taken after the loop, since push_back may move the arrays.
  h_.PinnedPaths = pinnedPaths_.data();
  h_.PinnedDescriptors = pinnedDescriptors_.data();
  h_.PinnedVisibleSizes = pinnedSizes_.data();
  h_.PinnedCount = pinnedPaths_.size();
  h_.WatcherReportDescriptor = WatcherReportDescriptor();
  h_.OwnPath = opts.OwnPath.c_str();
  h_.Password = &opts.Password[0];
  h_.PasswordLength = opts.Password.size();
  h_.LocaleConversion = LocaleConversion ? 1 : 0;
  h_.ConfigRead = start.ConfigRead ? 1 : 0;
  h_.ConfigText = start.ConfigText.data();
  h_.ConfigSize = start.ConfigText.size();
  h_.Integrity = HandOverIntegrity(start.Integrity);
  h_.RunStopRequested = HandOverRunStop();
}

CAdoptedHandoff::CAdoptedHandoff(TrsfxGraphicalHandoff &h) : integrity_(h.Integrity) {
  // This part's own copies of the process settings the stub made.
  SetOwnImage(h.OwnImageDescriptor, h.OwnImagePath);
  for (size_t i = 0; i < h.PinnedCount; i++) {
    PinFile(h.PinnedPaths[i], h.PinnedDescriptors[i]);
    LimitPinnedFile(h.PinnedDescriptors[i], h.PinnedVisibleSizes[i]);
  }
  SetWatcherReportDescriptor(h.WatcherReportDescriptor);
  FollowRunStop(h.RunStopRequested);
  LocaleConversion = h.LocaleConversion != 0;
  start_.Argc = h.Argc;
  start_.Argv = h.Argv;
  start_.Options.OwnPath = h.OwnPath;
  start_.Options.Password.assign(h.Password, h.PasswordLength);
  // The length counts characters but the wipe takes bytes: 8 characters of 4 bytes each make 32.
  // It must follow the copy above, as it destroys the source.
  WipeBytes(h.Password, h.PasswordLength * sizeof(wchar_t));
  start_.ConfigRead = h.ConfigRead != 0;
  start_.ConfigText.assign(h.ConfigText, h.ConfigSize);
  // Points into this object, so the start must not be used after it is gone.
  start_.Integrity = &integrity_;
}
