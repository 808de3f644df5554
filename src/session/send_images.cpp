/*
 * Queues image pixels and then the placement list for one client, and makes clients forget images
 * the store has dropped. Progress is kept in the client's `images` record: finished keys, bytes
 * queued of unfinished images, the generation of the last placement list, and the time its queue
 * first refused an event. Sending can therefore stop at a full queue and go on from there at the
 * next call. An accepted chunk or placement list clears the waiting time.
 */
#include "session/send_images.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ipc/codec/shared_bytes.hpp"

namespace marlinth::session {

namespace {

namespace event = ipc::session::event;

// A chunk's offset is a u32 on the wire: from 4 GiB on it reads this.
constexpr uint32_t kFarOffset = std::numeric_limits<uint32_t>::max();

ipc::session::ImagePlacement wire_placement(const vt::images::ImagePlacement& placement) {
  ipc::session::ImagePlacement wire{
      .image_key = placement.image_key,
      .image_id = placement.image_id,
      .placement_id = placement.placement_id,
      .kind = {},
      .source = {placement.source.x, placement.source.y, placement.source.width,
                 placement.source.height},
      .z = placement.z,
  };
  // `cell_size` packs two 16-bit values, the width in the low half and the height in the high
  // half: 0x00140009 becomes a cell 9 wide and 20 high.
  if (const auto* normal = std::get_if<vt::images::NormalPlacement>(&placement.kind)) {
    wire.kind = ipc::session::placement_kind::Normal{
        .line = normal->line,
        .column = normal->column,
        .alternate = normal->alternate,
        .x_offset = normal->x_offset,
        .y_offset = normal->y_offset,
        .width = normal->width,
        .height = normal->height,
        .cell_width = static_cast<uint16_t>(normal->cell_size & 0xFFFF),
        .cell_height = static_cast<uint16_t>(normal->cell_size >> 16),
    };
  } else {
    const auto& virtual_placement = std::get<vt::images::VirtualPlacement>(placement.kind);
    wire.kind =
        ipc::session::placement_kind::Virtual{virtual_placement.columns, virtual_placement.rows};
  }
  return wire;
}

std::unordered_set<uint32_t> shown_image_ids(const core::Screen& screen) {
  std::unordered_set<uint32_t> ids;
  for (const core::Row& row : screen.rows)
    for (const core::PlaceholderRef& ref : core::placeholder_refs(row)) ids.insert(ref.image_id);
  return ids;
}

// Offers the chunks of one image not yet queued; Queued once all are.
Offered offer_chunks(ClientState& client, uint64_t key, const vt::ImagePixels& image) {
  const std::size_t total = image.pixels ? image.pixels->size() : 0;
  // A new image starts at 0, one cut short by a full queue at its earlier count. This is a
  // reference into the map, so it must not be used after the erase at the end.
  uint64_t& done = client.images.partly_sent[key];
  while (done < total) {
    // With chunks of 8 MiB, an image of 20 MiB goes as 8, 8 and 4 MiB at offsets 0, 8 and 16 MiB.
    const std::size_t size = std::min<std::size_t>(ipc::session::kMaxImageChunk, total - done);
    const uint32_t offset = done >= kFarOffset ? kFarOffset : static_cast<uint32_t>(done);
    const Offered offered = offer(
        client.link.sender, event::ImageData{key, image.width, image.height, offset,
                                             ipc::codec::SharedBytes(image.pixels, done, size)});
    // `done` has not moved yet, so a refused chunk is offered again from the same offset.
    if (offered != Offered::Queued) return offered;
    done += size;
    client.images.waiting_since.reset();
  }
  client.images.partly_sent.erase(key);
  return Offered::Queued;
}

ImagesQueued not_taken(ClientState& client, Offered offered, LoopClock::time_point now) {
  if (offered == Offered::Gone) return ImagesQueued::Refused;
  auto& since = client.images.waiting_since;
  // Only the first refusal in a row sets the time: refused at 10.0 s, the client is still Waiting
  // at 10.9 s and Refused at 11.0 s, unless something was accepted in between.
  if (!since) since = now;
  return now - *since >= kImageStall ? ImagesQueued::Refused : ImagesQueued::Waiting;
}

}  // namespace

ImagesQueued send_images(const vt::VtTerminal& terminal, ClientState& client,
                         const core::Screen& screen, LoopClock::time_point now) {
  const uint64_t generation = terminal.images().generation();
  // All lets the screen update go without images when there is nothing to send or the client's
  // protocol does not know the event.
  if (generation == 0 || !ipc::session::event_allowed(event::ImageData{}, client.protocol))
    return ImagesQueued::All;
  const std::vector<vt::images::ImagePlacement> placements = terminal.placements();
  std::optional<std::unordered_set<uint32_t>> shown;  // taken when first needed
  for (const vt::images::ImagePlacement& placement : placements) {
    if (client.images.sent.contains(placement.image_key)) continue;
    if (std::holds_alternative<vt::images::VirtualPlacement>(placement.kind)) {
      if (!shown) shown = shown_image_ids(screen);
      // Not marked as sent, so its pixels follow once a placeholder for it is in view; its
      // placement still goes in the list below.
      if (!shown->contains(placement.image_id)) continue;
    }
    const auto image = terminal.image_pixels(placement.image_key);
    if (!image) continue;
    if (const Offered offered = offer_chunks(client, placement.image_key, *image);
        offered != Offered::Queued)
      return not_taken(client, offered, now);
    // Marked only after the last chunk is queued; until then the image is taken up again at each
    // call.
    client.images.sent.insert(placement.image_key);
  }
  // Checked after the pixels, not before: a virtual placement can come into view, and need its
  // pixels, without any change in the store.
  if (client.images.placements_version == generation) return ImagesQueued::All;
  std::vector<ipc::session::ImagePlacement> wire;
  wire.reserve(placements.size());
  for (const vt::images::ImagePlacement& placement : placements)
    wire.push_back(wire_placement(placement));
  if (const Offered offered = offer(client.link.sender, event::Placements{std::move(wire)});
      offered != Offered::Queued)
    return not_taken(client, offered, now);
  // Recorded only once the list is queued, so a refused list is built anew and offered at the next
  // call.
  client.images.placements_version = generation;
  client.images.waiting_since.reset();
  return ImagesQueued::All;
}

bool images_waiting(const ClientTable& clients) {
  return std::ranges::any_of(
      clients, [](const auto& entry) { return entry.second.images.waiting_since.has_value(); });
}

void broadcast_removed_images(ServeState& serve) {
  std::vector<uint64_t> keys = serve.session.terminal.images().take_removed_keys();
  if (keys.empty()) return;
  for (auto& [id, client] : serve.clients) {
    for (uint64_t key : keys) {
      client.images.sent.erase(key);
      // An image dropped halfway loses its count too; otherwise a key that comes back would
      // continue from the old offset and miss its first bytes.
      client.images.partly_sent.erase(key);
    }
  }
  // Moves the keys away, so the loop that reads them has to come first.
  const ipc::session::SessionEvent removed = event::ImagesRemoved{std::move(keys)};
  for (auto& [id, client] : serve.clients) send_event(client, removed);
}

}  // namespace marlinth::session
