// Whether a navigation of the top-level document may go on, by the document that started it. A
// document of another origin than the top-level one (an advertisement, a widget in a frame), or
// one embedded below such a frame, may move the top-level document only right after the user
// acted in it; so it cannot send the window elsewhere, or start a download through it, by
// itself.
#pragma once

namespace qelto {

enum class navigation_initiator : unsigned char {
  // The request names no document that started it (a navigation of the shell's own, or one whose
  // document sends no referrer): not told from the top-level document's own.
  unknown,
  top_document_origin,
  // Another origin, or the top-level document's origin below a frame of another origin.
  foreign_frame,
};

[[nodiscard]] constexpr bool may_move_top_document(navigation_initiator initiator,
                                                   bool user_activated) {
  return user_activated || initiator != navigation_initiator::foreign_frame;
}

}  // namespace qelto
