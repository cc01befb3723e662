// Deferred canon queue: commands held back while compensated moves are not settled yet.
#include <cmath>
#include <cstring>

#include "gcode.h"
#include "mk_pool.h"

namespace {

// Carries out one entry on the canon at once. gcode_queue_append comes here when nothing is held
// and gcode_queue_flush for each held entry, so a command has the same effect whether or not it
// waited. Texts are used here but not freed; that is left to the two callers. An unknown kind does
// nothing.
void perform(InterpreterState* st, const CanonQueueEntry& e) {
  CanonState* cs = st->canon;
  switch (e.kind) {
    case QUEUE_STRAIGHT_TRAVERSE:
      canon_straight_traverse(cs, e.straight.end[0], e.straight.end[1], e.straight.end[2], e.straight.end[3],
                              e.straight.end[4], e.straight.end[5]);
      break;
    case QUEUE_STRAIGHT_FEED:
      canon_straight_feed(cs, e.straight.end[0], e.straight.end[1], e.straight.end[2], e.straight.end[3],
                          e.straight.end[4], e.straight.end[5]);
      break;
    case QUEUE_STRAIGHT_FEED_EXACT:
      canon_straight_feed_exact_stop(cs, e.straight.end[0], e.straight.end[1], e.straight.end[2], e.straight.end[3],
                                     e.straight.end[4], e.straight.end[5]);
      break;
    case QUEUE_ARC_FEED:
      canon_arc_feed(cs, e.arc.end1, e.arc.end2, e.arc.center1, e.arc.center2, e.arc.rotation, e.arc.axis_end, e.arc.a,
                     e.arc.b, e.arc.c);
      break;
    case QUEUE_FEED_RATE: canon_set_feed_rate(cs, e.value); break;
    case QUEUE_TRAVERSE_RATE: canon_set_traverse_rate(cs, e.value); break;
    case QUEUE_DWELL: canon_dwell(cs, e.value); break;
    case QUEUE_FEED_MODE: canon_set_feed_mode(cs, e.mode); break;
    case QUEUE_MIST:
      canon_set_mist(cs, e.output.on != 0);
      // The coolant state follows the canon call, so while a switch waits in the queue st->mist
      // and st->flood still show the old setting.
      st->mist = e.output.on ? 1 : 0;
      break;
    case QUEUE_FLOOD:
      canon_set_flood(cs, e.output.on != 0);
      st->flood = e.output.on ? 1 : 0;
      break;
    case QUEUE_OUTPUT_MOVING:
      if (e.output.on)
        canon_turn_output_on_moving(cs, e.output.output);
      else
        canon_turn_output_off_moving(cs, e.output.output);
      break;
    case QUEUE_SPINDLE_CLOCKWISE: canon_start_spindle_clockwise(cs); break;
    case QUEUE_SPINDLE_COUNTERCLOCKWISE: canon_start_spindle_counterclockwise(cs); break;
    case QUEUE_SPINDLE_STOP: canon_stop_spindle_turning(cs); break;
    case QUEUE_SPINDLE_SPEED: canon_set_spindle_speed(cs, e.value); break;
    case QUEUE_COMMENT:
      if (cs->message) {
        const uint32_t id = canon_next_id(cs);
        canon_message_printf(cs, "[%u, %u]: COMMENT: %s\n", cs->header_line, id, e.text.text ? e.text.text : "");
      }
      break;
    case QUEUE_ORIENT_SPINDLE: canon_orient_spindle(cs, e.orient.angle, e.orient.direction, e.orient.value); break;
    case QUEUE_LINE: canon_set_current_line(cs, static_cast<uint32_t>(e.mode)); break;
    case QUEUE_USER_MESSAGE: canon_user_message(cs, e.text.text ? e.text.text : "", e.text.first, e.text.second); break;
    case QUEUE_USER_MEDIA_PATH:
      canon_user_media_path(cs, e.text.text ? e.text.text : "", e.text.first, e.text.second);
      break;
    default: break;
  }
}

// Queues a rate change (feed or traverse).
int queue_value(InterpreterState* st, CanonQueueKind kind, double value) {
  CanonQueueEntry e{};
  e.kind = kind;
  e.value = value;
  return gcode_queue_append(st, e);
}

// Queues a coolant switch (mist or flood).
int queue_switch(InterpreterState* st, CanonQueueKind kind, bool on) {
  CanonQueueEntry e{};
  e.kind = kind;
  e.output.on = on ? 1 : 0;
  return gcode_queue_append(st, e);
}

}  // namespace

bool gcode_queue_holds(const InterpreterState* st) { return st->queue && st->queue->count > 0; }

// With nothing held there is no earlier command to wait for, so the entry is performed straight
// away. Once hold_back has stored a move, later commands line up behind it and keep program order.
int gcode_queue_append(InterpreterState* st, const CanonQueueEntry& entry) {
  CanonQueue* q = st->queue;
  if (!q || q->count == 0) {
    perform(st, entry);
    // The text came from the queue's pool and has been used by now, so it goes back here; for
    // stored entries the flush does the same.
    if ((entry.kind == QUEUE_COMMENT || entry.kind == QUEUE_USER_MESSAGE || entry.kind == QUEUE_USER_MEDIA_PATH) &&
        entry.text.text && q)
      pool_free(entry.text.text, q->pool);
    return 0;
  }
  if (static_cast<uint64_t>(q->count) >= q->capacity || q->count >= kCanonQueueCapacity)
    return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_MAX_SIZE_REACHED;
  q->entries[q->count++] = entry;
  return 0;
}

int gcode_queue_feed_rate(InterpreterState* st, double rate) { return queue_value(st, QUEUE_FEED_RATE, rate); }

int gcode_queue_traverse_rate(InterpreterState* st, double rate) { return queue_value(st, QUEUE_TRAVERSE_RATE, rate); }

int gcode_queue_feed_mode(InterpreterState* st, int32_t mode) {
  CanonQueueEntry e{};
  e.kind = QUEUE_FEED_MODE;
  e.mode = mode;
  return gcode_queue_append(st, e);
}

int gcode_queue_mist(InterpreterState* st, bool on) { return queue_switch(st, QUEUE_MIST, on); }

int gcode_queue_flood(InterpreterState* st, bool on) { return queue_switch(st, QUEUE_FLOOD, on); }

// Searches from the newest entry back for a move. The range test needs the four move kinds to stay
// contiguous in the enum, from traverse to arc. If entries are held but none is a move, the oldest
// entry is returned, so a caller has to look at the kind.
CanonQueueEntry* gcode_queue_last_move(InterpreterState* st) {
  CanonQueue* q = st->queue;
  if (!q || q->count == 0) return nullptr;
  for (int32_t i = q->count - 1; i >= 0; --i)
    if (q->entries[i].kind >= QUEUE_STRAIGHT_TRAVERSE && q->entries[i].kind <= QUEUE_ARC_FEED) return &q->entries[i];
  return &q->entries[0];
}

void gcode_queue_flush(InterpreterState* st) {
  CanonQueue* q = st->queue;
  if (!q) return;
  // Cleared before the test for an empty queue, so a flush with nothing held also ends the gouging
  // check.
  q->gouging_check = 0;
  if (q->count == 0) return;
  const uint32_t line = st->canon->header_line;  // queued commands carry the lines they came from
  for (int32_t i = 0; i < q->count && i < kCanonQueueCapacity; ++i) {
    CanonQueueEntry& e = q->entries[i];
    perform(st, e);
    if ((e.kind == QUEUE_COMMENT || e.kind == QUEUE_USER_MESSAGE || e.kind == QUEUE_USER_MEDIA_PATH) && e.text.text) {
      pool_free(e.text.text, q->pool);
      e.text.text = nullptr;
    }
  }
  // Performing held line entries moves the canon's line number back to older lines, so the number
  // of the current line is restored afterwards.
  st->canon->header_line = line;
  canon_queue_reset(q);
}

// Settles the held moves once their true end (p1, p2), in plane order, is known: each move is
// checked, given that end, and then the whole queue is flushed. If a check fails, the queue is
// reset without being performed and the error is returned.
int gcode_queue_correct_end(InterpreterState* st, int32_t plane, int32_t units, double p1, double p2) {
  CanonQueue* q = st->queue;
  if (!q || q->count == 0) return 0;
  for (int32_t i = 0; i < q->count; ++i) {
    CanonQueueEntry& e = q->entries[i];
    if (e.kind >= QUEUE_STRAIGHT_TRAVERSE && e.kind <= QUEUE_STRAIGHT_FEED_EXACT) {
      if (q->gouging_check) {
        // Projects the way from the reference point to the new end onto the programmed direction.
        // With reference (0, 0), direction (1, 0) and end (-0.5, 0) the result is -0.5: the move
        // would run backwards, which is an error if the threshold is below 0.5.
        const double dot = (p1 - q->reference_point[0]) * e.straight.direction[0] +
                           (p2 - q->reference_point[1]) * e.straight.direction[1];
        if (dot < 0 && std::fabs(dot) > q->gouging_threshold) {
          canon_queue_reset(q);
          return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
        }
      }
      double* end = e.straight.end;
      // Plane order is Y, Z for plane 2 and Z, X for plane 3. The coordinate off the plane and the
      // rotary ones keep their programmed values.
      switch (plane) {
        case 2:
          end[1] = p1;
          end[2] = p2;
          break;
        case 3:
          end[2] = p1;
          end[0] = p2;
          break;
        default:
          end[0] = p1;
          end[1] = p2;
          break;
      }
    } else if (e.kind == QUEUE_ARC_FEED) {
      // The center stays as it is, so the new end has to lie on the same circle. With center (0,
      // 0) and old end (10, 0), an end at (0, 10.005) passes, while (0, 10.02) differs by 0.02 and
      // is refused.
      const double r1 = std::hypot(e.arc.end1 - e.arc.center1, e.arc.end2 - e.arc.center2);
      const double r2 = std::hypot(p1 - e.arc.center1, p2 - e.arc.center2);
      if (std::fabs(r1 - r2) > 0.01) {
        canon_queue_reset(q);
        return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_ERROR;
      }
      if (q->gouging_check && e.arc.reference_angle != 0) {
        const double sweep = gcode_arc_sweep(q->reference_point[0], q->reference_point[1], e.arc.center1, e.arc.center2,
                                             p1, p2, e.arc.rotation);
        const double t = units == 2 ? 0.0254 : 0.001;
        // A sweep larger than the programmed one means the corrected end has passed the start and
        // the arc would go round the long way. With units other than 2 and a threshold of 0.5 the
        // allowance is 1.5 * 0.001 = 0.0015.
        if (std::fabs(sweep) > std::fabs(e.arc.reference_angle) + (1 + q->gouging_threshold) * t) {
          canon_queue_reset(q);
          return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
        }
      }
      e.arc.end1 = p1;
      e.arc.end2 = p2;
    }
  }
  gcode_queue_flush(st);
  // Set after the flush, because the flush clears gouging_check. The settled end becomes the point
  // from which the next held move is checked.
  q->reference_point[0] = p1;
  q->reference_point[1] = p2;
  q->plane = plane;
  q->gouging_check = 1;
  return 0;
}

int gcode_queue_finish(InterpreterState* st) {
  if (!gcode_queue_holds(st)) return 0;
  const double* p = st->current_position;
  double p1 = p[0], p2 = p[1];
  if (st->plane == 2) {
    p1 = p[1];
    p2 = p[2];
  } else if (st->plane == 3) {
    p1 = p[2];
    p2 = p[0];
  }
  const int r = gcode_queue_correct_end(st, st->plane, st->length_units, p1, p2);
  // The queue is already empty here, on success as well as on error. The call still matters: it
  // clears the gouging_check that gcode_queue_correct_end has just set, so the next path starts
  // unchecked.
  gcode_queue_flush(st);
  return r;
}
