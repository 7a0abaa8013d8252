// The CLIPBOARD selection bridged to the clipboard (text and file lists, both ways, large
// blocks in increments) and files dropped from other programs (XDND). Data taken in is
// bounded by the size its holder declares and by kMaxSelectionBytes.
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/UriList.h"
#include "platform/Utf8.h"
#include "platform/WinDropTarget.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "platform/X11Internal.h"

namespace kw::x11 {

namespace {

// The limit for each single wait, not for a whole transfer: in an incremental one every piece gets
// the full time.
constexpr int32_t kSelectionTimeoutMs = 2000;
// Both the largest block sent in one request and the size of a piece when a larger one is split.
constexpr size_t kChunkBytes = 256 * 1024;

std::string HostName() {
  char name[256] = {};
  // The last byte is kept out of the call, so the name stays terminated even when it is cut short.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::vector<std::string> ParseUriListBlock(const std::vector<uint8_t>& data) {
  return ParseUriList(reinterpret_cast<const char*>(data.data()), data.size(), HostName());
}

std::vector<uint8_t> Latin1ToUtf8(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  out.reserve(data.size());
  for (uint8_t c : data) {
    if (c < 0x80) {
      out.push_back(c);
    } else {
      // The two byte form: 0xE9 becomes 0xC3 0xA9.
      out.push_back(uint8_t(0xC0 | (c >> 6)));
      out.push_back(uint8_t(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::vector<uint8_t> Utf8ToLatin1(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  const char* text = reinterpret_cast<const char*>(data.data());
  for (size_t i = 0; i < data.size();) {
    // DecodeUtf8 moves i past the character it reads, which is why the loop has no step of its
    // own. Characters above 0xFF have no Latin-1 byte and become a question mark.
    const char32_t cp = DecodeUtf8(text, data.size(), i);
    out.push_back(cp <= 0xFF ? uint8_t(cp) : uint8_t('?'));
  }
  return out;
}

std::vector<uint8_t> CleanUtf8(const std::vector<uint8_t>& data) {
  const std::string text = kw::CleanUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  return std::vector<uint8_t>(text.begin(), text.end());
}

// ---- holding the clipboard ---------------------------------------------------------------------

Time TX11Backend::ServerTime() {
  // A zero-length append makes the server answer with its time.
  XChangeProperty(Dpy, SelWindow, A.Stamp, A.Stamp, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  const Atom stamp = A.Stamp;
  const Window sel = SelWindow;
  if (WaitForEvent(
          [stamp, sel](const XEvent& ev) {
            return ev.type == PropertyNotify && ev.xproperty.window == sel && ev.xproperty.atom == stamp;
          },
          e, 500))
    return e.xproperty.time;
  // No answer came within 500 ms; the claim is then made without a real timestamp.
  return CurrentTime;
}

void TX11Backend::ClaimSelection() {
  // The time is kept because other clients may ask for it through the Timestamp target.
  OwnTime = ServerTime();
  XSetSelectionOwner(Dpy, A.Clipboard, SelWindow, OwnTime);
  // XSetSelectionOwner reports no failure, and the server ignores a claim older than the present
  // owner's, so the owner is read back.
  Owning = XGetSelectionOwner(Dpy, A.Clipboard) == SelWindow;
}

TClipboardFormat MidiClipboardFormat() {
  static const TClipboardFormat format = RegisterClipboardFormat("Standard MIDI File");
  return format;
}

// Fills in the type and bytes for a target, or answers false to refuse it. The formats now on the
// local clipboard decide both what Targets lists and what can be given, so the two must be changed
// together.
bool TX11Backend::SelectionData(Atom target, Atom& type, std::vector<uint8_t>& data) {
  const auto text = GetLocalClipboardData(CF_TEXT);
  const auto files = GetLocalClipboardData(CF_HDROP);
  const auto midi = GetLocalClipboardData(MidiClipboardFormat());
  const auto wave = GetLocalClipboardData(CF_WAVE);
  if (target == A.Targets) {
    std::vector<Atom> targets{A.Targets, A.Timestamp};
    if (midi) targets.push_back(A.AudioMidi);
    if (wave) targets.push_back(A.AudioWav);
    if (text) targets.insert(targets.end(), {A.Utf8String, A.TextPlain, A.String, A.Text});
    if (files) targets.push_back(A.UriList);
    // Files alone are offered as text too, since their paths are given as lines further down.
    if (files && !text) targets.insert(targets.end(), {A.Utf8String, A.String});
    type = XA_ATOM;
    // Xlib takes items of format 32 as an array of longs: with 8-byte longs, three targets fill 24
    // bytes.
    data.resize(targets.size() * sizeof(long));
    for (size_t i = 0; i < targets.size(); ++i) {
      const long v = long(targets[i]);
      std::memcpy(&data[i * sizeof(long)], &v, sizeof v);
    }
    return true;
  }
  if (target == A.Timestamp) {
    type = XA_INTEGER;
    const long v = long(OwnTime);
    data.assign(reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + sizeof v);
    return true;
  }
  if (target == A.AudioMidi && midi) {
    type = A.AudioMidi;
    data = *midi;
    return true;
  }
  if (target == A.AudioWav && wave) {
    type = A.AudioWav;
    data = *wave;
    return true;
  }
  if (target == A.UriList && files) {
    const std::string list = BuildUriList(UnpackFileList(*files));
    type = A.UriList;
    data.assign(list.begin(), list.end());
    return true;
  }
  std::vector<uint8_t> utf8;
  if (text) {
    utf8 = *text;
    // The text ends at its first zero byte; that byte and what follows are not sent.
    utf8.erase(std::find(utf8.begin(), utf8.end(), uint8_t(0)), utf8.end());
  } else if (files) {
    // Copied files read as text give their paths, one a line.
    for (const std::string& f : UnpackFileList(*files)) {
      utf8.insert(utf8.end(), f.begin(), f.end());
      utf8.push_back('\n');
    }
  } else {
    return false;
  }
  if (target == A.Utf8String || target == A.TextPlain || target == A.Text) {
    // Text leaves the encoding to the holder, so the reply names the one used, Utf8String.
    type = target == A.Text ? A.Utf8String : target;
    data = std::move(utf8);
    return true;
  }
  if (target == A.String) {
    type = XA_STRING;
    data = Utf8ToLatin1(utf8);
    return true;
  }
  return false;
}

// Answers another client's request for the clipboard or for the files of an outgoing drag. The
// data is put on the requestor's property first and the notification follows, because the
// requestor reads the property as soon as it hears. A notification is sent in every case, so a
// refused requestor need not wait for its timeout.
void TX11Backend::HandleSelectionRequest(const XSelectionRequestEvent& r) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  // None tells the requestor it was refused; it is replaced once there is an answer.
  reply.xselection.property = None;
  // An old client names no property: the target is the property.
  const Atom property = r.property == None ? r.target : r.property;
  Atom type = None;
  std::vector<uint8_t> data;
  bool answered = Owning && r.owner == SelWindow && r.selection == A.Clipboard && SelectionData(r.target, type, data);
  // The files of a drag to another program, asked for by the window they dropped on.
  if (!answered && DndOut.Active && r.owner == SelWindow && r.selection == A.XdndSelection) {
    if (r.target == A.UriList) {
      type = A.UriList;
      data.assign(DndOut.List.begin(), DndOut.List.end());
      answered = true;
    } else if (r.target == A.Targets) {
      type = XA_ATOM;
      for (const Atom a : {A.Targets, A.UriList}) {
        const long v = long(a);
        data.insert(data.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + sizeof v);
      }
      answered = true;
    }
  }
  if (answered) {
    const int format = (type == XA_ATOM || type == XA_INTEGER) ? 32 : 8;
    // XChangeProperty counts items, not bytes, and an item of format 32 is a whole long here.
    const size_t items = format == 32 ? data.size() / sizeof(long) : data.size();
    if (data.size() > kChunkBytes) {
      // Too large for one request: the requestor takes it in increments.
      XSelectInput(Dpy, r.requestor, PropertyChangeMask);
      // The first write carries just the total size. The requestor deletes the property to ask for
      // the first piece, and HandleIncrProperty goes on from there.
      const long size = long(data.size());
      XChangeProperty(Dpy, r.requestor, property, A.Incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      IncrOut.push_back({r.requestor, property, type, std::move(data), 0});
    } else {
      XChangeProperty(Dpy, r.requestor, property, type, format, PropModeReplace, data.data(), int(items));
    }
    reply.xselection.property = property;
  }
  XSendEvent(Dpy, r.requestor, False, NoEventMask, &reply);
}

// Each deletion of the property by the requestor asks for the next piece. A block of 600 KiB goes
// out as 256, 256 and 88 KiB and then a piece of zero length.
void TX11Backend::HandleIncrProperty(const XPropertyEvent& e) {
  if (e.state != PropertyDelete) return;
  for (auto it = IncrOut.begin(); it != IncrOut.end(); ++it) {
    if (it->Requestor != e.window || it->Property != e.atom) continue;
    const size_t n = std::min(kChunkBytes, it->Data.size() - it->Offset);
    XChangeProperty(Dpy, it->Requestor, it->Property, it->Type, 8, PropModeReplace,
                    it->Data.data() + it->Offset, int(n));
    it->Offset += n;
    // The zero-length piece ends the transfer.
    if (n == 0) IncrOut.erase(it);
    // Must leave the loop here, as the iterator may just have been erased.
    return;
  }
}

// ---- taking a selection in ---------------------------------------------------------------------

std::optional<std::vector<uint8_t>> TX11Backend::ReadProperty(Window w, Atom property, Atom* type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A read of length zero gives the type and the size in bytes without the data, so an oversized
  // property is turned down before anything is copied.
  if (XGetWindowProperty(Dpy, w, property, 0, 0, False, AnyPropertyType, &actualType, &format, &count, &after,
                         &data) != Success)
    return std::nullopt;
  if (data) XFree(data);
  data = nullptr;
  if (type) *type = actualType;
  if (actualType == None || after > kMaxSelectionBytes) {
    XDeleteProperty(Dpy, w, property);
    return std::nullopt;
  }
  // The length is counted in units of four bytes, rounded up: 10 bytes ask for 3. The property is
  // deleted as it is read, which in an incremental transfer asks the holder for the next piece.
  if (XGetWindowProperty(Dpy, w, property, 0, long((after + 3) / 4), True, AnyPropertyType, &actualType, &format,
                         &count, &after, &data) != Success)
    return std::nullopt;
  // Items of format 32 are longs in the client's memory.
  const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
  std::vector<uint8_t> out;
  if (data) {
    out.assign(data, data + count * unit);
    XFree(data);
  }
  return out;
}

std::optional<std::vector<uint8_t>> TX11Backend::ConvertSelection(Atom selection, Atom target, Time time, Atom* type) {
  // All transfers use the same property of the same window, so a second one started during a wait
  // would mix its data with the first.
  if (Converting) return std::nullopt;  // one transfer at a time
  Converting = true;
  // Removes what an abandoned transfer may have left, so that it is not read as this one's answer.
  XDeleteProperty(Dpy, SelWindow, A.Transfer);
  XConvertSelection(Dpy, selection, target, A.Transfer, SelWindow, time);
  XEvent e;
  const Window sel = SelWindow;
  std::optional<std::vector<uint8_t>> result;
  // A notification for another selection does not match and is not taken; one whose property is
  // None is the holder's refusal.
  if (WaitForEvent(
          [sel, selection](const XEvent& ev) {
            return ev.type == SelectionNotify && ev.xselection.requestor == sel && ev.xselection.selection == selection;
          },
          e, kSelectionTimeoutMs) &&
      e.xselection.property != None) {
    Atom actual = None;
    // If the type is Incr, reading has also deleted the property, and that tells the holder to
    // begin.
    result = ReadProperty(SelWindow, A.Transfer, &actual);
    if (result && actual == A.Incr) {
      // The declared size bounds what is taken; more than that, or a holder that stops
      // answering, ends the transfer with nothing.
      size_t declared = 0;
      // A missing or negative size counts as 0, so the first piece with any bytes in it ends the
      // transfer.
      if (result->size() >= sizeof(long)) {
        long v = 0;
        std::memcpy(&v, result->data(), sizeof v);
        declared = v > 0 ? size_t(v) : 0;
      }
      std::vector<uint8_t> all;
      const Atom transfer = A.Transfer;
      // Emptied so that each break below gives nothing; the zero-length piece is the one way to a
      // result.
      result.reset();
      // A declared size above the limit skips the loop without waiting for a piece.
      while (declared <= kMaxSelectionBytes) {
        if (!WaitForEvent(
                [sel, transfer](const XEvent& ev) {
                  return ev.type == PropertyNotify && ev.xproperty.window == sel && ev.xproperty.atom == transfer &&
                         ev.xproperty.state == PropertyNewValue;
                },
                e, kSelectionTimeoutMs))
          break;
        auto piece = ReadProperty(SelWindow, A.Transfer, &actual);
        if (!piece) break;
        if (piece->empty()) {
          result = std::move(all);
          break;
        }
        // With 300000 bytes declared, pieces of 262144 and 37856 fit exactly; one byte more gives
        // up the whole transfer.
        if (all.size() + piece->size() > declared) break;
        all.insert(all.end(), piece->begin(), piece->end());
      }
    }
    if (type) *type = actual;
  }
  Converting = false;
  return result;
}

// ---- files dropped from other programs ---------------------------------------------------------

std::vector<Atom> TX11Backend::DndTypes(const XClientMessageEvent& e) {
  std::vector<Atom> types;
  // Bit 0 says that the source has more than three types and lists them in a property of its
  // window; otherwise up to three are in the message itself, with zero for an unused place.
  if (e.data.l[1] & 1) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy, Window(e.data.l[0]), A.XdndTypeList, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < count; ++i) types.push_back(reinterpret_cast<Atom*>(data)[i]);
    if (data) XFree(data);
  } else {
    for (int i = 2; i <= 4; ++i)
      if (e.data.l[i]) types.push_back(Atom(e.data.l[i]));
  }
  return types;
}

// Despite the order of the names, the message goes to the source; the target travels in the first
// item so that the source knows which window answers.
void TX11Backend::SendDnd(Window source, Window target, Atom type, long l1, long l2, long l3, long l4) {
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = source;
  m.xclient.message_type = type;
  m.xclient.format = 32;
  m.xclient.data.l[0] = long(target);
  m.xclient.data.l[1] = l1;
  m.xclient.data.l[2] = l2;
  m.xclient.data.l[3] = l3;
  m.xclient.data.l[4] = l4;
  XSendEvent(Dpy, source, False, NoEventMask, &m);
  XFlush(Dpy);
}

// The drag is read here, on the display's thread, and heard by the program's drop target on
// the GUI thread, whose answers come back here to be sent. A dropped file is always taken
// as a copy: the source hears copy whatever it offered, so it never deletes the original.
void TX11Backend::HandleDnd(const XClientMessageEvent& e) {
  const Window source = Window(e.data.l[0]);
  if (!FindByXid(e.window)) return;
  if (e.message_type == A.XdndEnter) {
    // The protocol version is in the top byte: 0x05000000 gives 5.
    const int32_t version = int32_t(e.data.l[1] >> 24);
    // A new drag may enter without a leave for the last one. What was read is noted before the
    // state is cleared, so the drop target still gets its leave.
    const bool entered = Dnd.Read;
    Dnd = {};
    if (entered) RunOnGUIThread([] { DeviceDragLeave(); });
    // The state stays empty here, so the later messages of this drag are ignored.
    if (version < 3 || version > 5) return;
    const std::vector<Atom> types = DndTypes(e);
    Dnd.Source = source;
    Dnd.Target = e.window;
    Dnd.Version = version;
    Dnd.HasUriList = std::find(types.begin(), types.end(), A.UriList) != types.end();
    return;
  }
  // Everything after the enter comes from that source to that window, or it is ignored.
  if (source != Dnd.Source || e.window != Dnd.Target || !Dnd.Source) return;
  const Window target = e.window;
  if (e.message_type == A.XdndLeave) {
    // Until the files have been asked for, the GUI thread has heard nothing of the drag and needs
    // no leave.
    if (Dnd.Read) RunOnGUIThread([] { DeviceDragLeave(); });
    Dnd = {};
  } else if (e.message_type == A.XdndPosition) {
    // The place is packed as x in the high and y in the low 16 bits: 0x01900064 is 400, 100.
    Dnd.Point = {int32_t((e.data.l[2] >> 16) & 0xFFFF), int32_t(e.data.l[2] & 0xFFFF)};
    const Atom action = Atom(e.data.l[4]);
    const int32_t offered = action == A.XdndActionLink   ? DROPEFFECT_LINK
                            : action == A.XdndActionMove ? DROPEFFECT_MOVE
                                                         : DROPEFFECT_COPY;
    Dnd.Offered = offered;
    bool first = false;
    // The files are fetched once, at the first position, whose timestamp the request needs. If
    // that fails, Read is set all the same, so later positions are refused without another wait.
    if (!Dnd.Read && Dnd.HasUriList) {
      Atom type = None;
      if (auto data = ConvertSelection(A.XdndSelection, A.UriList, Time(e.data.l[3]), &type))
        Dnd.Files = ParseUriListBlock(*data);
      Dnd.Read = first = true;
    }
    if (!Dnd.Read || Dnd.Files.empty()) {
      // A status without the accept bit: the source hears that nothing can be dropped here.
      SendDnd(source, target, A.XdndStatus, 0, 0, 0, 0);
      return;
    }
    const TPoint point = Dnd.Point;
    // Only the first position carries the files, for DeviceDragEnter; later ones leave the list
    // empty.
    std::vector<std::string> files = first ? Dnd.Files : std::vector<std::string>{};
    // Everything is captured by value, since this thread may change Dnd before the GUI thread gets
    // to run this.
    RunOnGUIThread([this, source, target, point, offered, first, files] {
      if (first) DeviceDragEnter(files);
      const int32_t effect = DeviceDragOver(point, offered);
      Post([this, source, target, effect] {
        // The drag may have left, dropped or been replaced while the GUI thread was answering; a
        // late status is then dropped.
        if (Dnd.Source != source || Dnd.Target != target) return;
        SendDnd(source, target, A.XdndStatus, effect ? 1 : 0, 0, 0, effect ? long(A.XdndActionCopy) : 0);
      });
    });
  } else if (e.message_type == A.XdndDrop) {
    const TPoint point = Dnd.Point;
    const int32_t offered = Dnd.Offered;
    if (!Dnd.Read || Dnd.Files.empty()) {
      // The source waits for this message even when nothing was taken.
      SendDnd(source, target, A.XdndFinished, 0, 0, 0, 0);
      if (Dnd.Read) RunOnGUIThread([] { DeviceDragLeave(); });
      Dnd = {};
      return;
    }
    // Cleared only after the place and the offered effect are copied. Status answers still on
    // their way now fail their check, while the finish below goes out by the captured windows and
    // needs no state.
    Dnd = {};
    RunOnGUIThread([this, source, target, point, offered] {
      const int32_t effect = DeviceDragDrop(point, offered);
      Post([this, source, target, effect] {
        SendDnd(source, target, A.XdndFinished, effect ? 1 : 0, effect ? long(A.XdndActionCopy) : 0, 0, 0);
      });
    });
  }
}

}  // namespace kw::x11
