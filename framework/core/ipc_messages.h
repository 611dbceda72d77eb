// The messages between the UI process and the web process extension
// (WebKitUserMessage names and the GVariant type strings of their
// parameters), and the form of a refused navigation's rewritten URL. Both
// sides include this header, so the two can never disagree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/url/hex.h"

namespace kestrel::ipc {

// Web process -> UI process: page calls through the transport, made by one
// document in one frame, in the order they were made.
//   (frame id, document token, main frame?, own origin?, [calls])
// "Own origin" is false when the document's own security origin is not the
// origin of its URL (an opaque one: a sandboxed document, say).
// The UI process answers each call with a kestrel.reply message, which names
// the frame and the document's token.
inline constexpr const char* kInvokeMessage = "kestrel.invoke";
inline constexpr const char* kInvokeType = "(ttbba(tssbsay))";
// One call: (call id, command, frame URI, raw bytes?, JSON text, bytes)
// The frame URI is the URL of the calling document, as the web process reads
// it; the JSON text is "null" when the body is raw bytes.
inline constexpr const char* kCallType = "(tssbsay)";

// UI process -> web process: the answer to one call.
//   (frame id, document token, call id, ok?, JSON text of the value or of the error value)
// The first answer to a batch is the reply to its kestrel.invoke message; the
// others come as messages of their own.
inline constexpr const char* kReplyMessage = "kestrel.reply";
inline constexpr const char* kReplyType = "(tttbs)";
// An answer text of this many bytes or more travels in a sealed memory file,
// the message's one file descriptor, and the text part is empty: the UI
// process then sends it without copying it on its loop thread.
inline constexpr std::size_t kAnswerInFileBytes = 256 * 1024;

// Web process -> UI process: a main-frame document load that the navigation
// policy lets go ahead (no reply).   (URL)
inline constexpr const char* kNavigationMessage = "kestrel.navigation";
inline constexpr const char* kNavigationType = "(s)";

// Web process -> UI process: a user-started main-frame navigation that the
// policy refused before it started (no reply).   (refusal URI, see below)
inline constexpr const char* kRefusedMessage = "kestrel.refused";
inline constexpr const char* kRefusedType = "(s)";

// UI process -> web process: calls a callback registered through the
// transport in one frame.   (frame id, callback id, JSON text of the payload)
inline constexpr const char* kCallbackMessage = "kestrel.callback";
inline constexpr const char* kCallbackType = "(tts)";

// Web process -> UI process: the document of a frame was replaced, or the
// frame is gone; the page subscriptions made from it end (no reply).
//   (frame id)
inline constexpr const char* kFrameDocumentMessage = "kestrel.frame-document";
inline constexpr const char* kFrameDocumentType = "(t)";

// A request header the UI process puts on a main-frame load whose URL
// carries a secret (a sign-in code). The extension takes it off before the
// request leaves, and no later request of that document names the URL in
// its Referer.
inline constexpr const char* kUnstoredLoadHeader = "Kestrel-Unstored-Load";

// Initialisation data of the extension.
//   (navigation secret, host names of the local content)
inline constexpr const char* kInitType = "(sas)";

// A main-frame load the policy refuses is rewritten to this scheme:
//   kestrel-refused://navigation/<secret>?<percent-encoded original URL>
// The UI process fails the load (the current page stays) and hands the
// original URL to the window's navigation handler after checking the secret,
// so a page cannot fake a refused navigation.
inline constexpr std::string_view kRefusalScheme = "kestrel-refused";
inline constexpr std::string_view kRefusalPrefix = "kestrel-refused://navigation/";

inline std::string refusal_uri(std::string_view secret, std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(kRefusalPrefix);
  out.append(secret);
  out.push_back('?');
  for (unsigned char c : url) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Every request to a host name of the local content is rewritten to this URL,
// which always fails. The UI process swallows the failure of a main-frame
// load, so the current page stays; nothing is offered to the navigation
// handler.
inline constexpr std::string_view kBlockedUri = "kestrel-refused://blocked/";

struct RefusedNavigation {
  std::string secret;
  std::string url;
};

inline std::optional<RefusedNavigation> parse_refusal_uri(std::string_view uri) {
  if (!uri.starts_with(kRefusalPrefix)) return std::nullopt;
  uri.remove_prefix(kRefusalPrefix.size());
  size_t q = uri.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  RefusedNavigation out{std::string(uri.substr(0, q)), {}};
  std::string_view enc = uri.substr(q + 1);
  using url::hex_digit_value;
  for (size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] != '%') {
      out.url.push_back(enc[i]);
      continue;
    }
    int hi = i + 1 < enc.size() ? hex_digit_value(enc[i + 1]) : -1;
    int lo = i + 2 < enc.size() ? hex_digit_value(enc[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out.url.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace kestrel::ipc
