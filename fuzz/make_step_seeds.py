#!/usr/bin/env python3
"""Writes the seeds of the step_files fuzz target (fuzz/corpus-step/): folders that cut
placings, renames and deletes leave, of whole recordings (indexes with real ids that cover their
files block by block, ending in a checksum block), in the input's layout (fuzz_step_files.cpp).
Run it after a change of that layout: python3 fuzz/make_step_seeds.py"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus-step")

JOURNAL_OF_THE_FORM, TAKEN_BACK, LINK_OUT, HALF_STEP = 1, 2, 4, 8
MARK_OF_THE_FORM, MARK_KNOWS_GS_ID, STRANGER, EARLIER_FORM = 16, 32, 64, 128
# The eleventh byte's: every call from the failing one on fails; the stranger's name and the other
# recording's under H in small letters; the journal of the form with the other decision; the other recording's members (other_under_h).
PERSISTENT, STRANGER_IN_OTHER_CASE, OTHER_IN_OTHER_CASE, OTHER_DECISION = 1, 2, 4, 8


def cbor_head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    if n < 256:
        return bytes([major << 5 | 24, n])
    if n < 65536:
        return bytes([major << 5 | 25]) + struct.pack(">H", n)
    return bytes([major << 5 | 26]) + struct.pack(">I", n)


def block(kind, payload):
    """A block [kind, payload]: payload an int, a text or bytes."""
    if isinstance(payload, int):
        item = cbor_head(0, payload)
    elif isinstance(payload, str):
        item = cbor_head(3, len(payload)) + payload.encode()
    else:
        item = cbor_head(2, len(payload)) + payload
    return cbor_head(4, 2) + cbor_head(0, kind) + item


def recording(rid, samples, checksum):
    """The four files (data, preview, index, preview index) of a whole recording."""
    assert len(rid) == 36

    def file_and_index(blocks):
        data, entries, at = b"", b"", 0
        for b in blocks:
            entries += struct.pack("<ii", at, len(b))
            data += b
            at += len(b)
        return data, b"ocwd" + rid.encode() + entries

    data, index = file_and_index([block(2, "0.1.0"), block(4, samples), block(1, checksum)])
    preview, preview_index = file_and_index([block(2, "0.1.0"), block(4, samples[::4]), block(1, checksum)])
    return [data, preview, index, preview_index]


def part(b):
    return struct.pack("<H", len(b)) + b


OLD = recording("0f1e2d3c-0000-4000-8000-00000000000a", bytes(range(64)), 0x1234)
NEW = recording("0f1e2d3c-0000-4000-8000-00000000000b", bytes(range(64, 160)), 0x5678)
G = recording("0f1e2d3c-0000-4000-8000-00000000000c", bytes(range(100, 140)), 0x9ABC)
ALL = 0xFF  # every member older and new


# The file system's kinds (FileCalls::Mode) and the kinds of call a failure may be kept to
# (FileCalls::Call, from 1; 0: any call).
FULL, WITHOUT_NO_REPLACE, WITHOUT_NO_REPLACE_OR_LINKS, FUSE_FAT = range(4)
OPEN, READ, WRITE, FSYNC, RENAME, LINK, UNLINK, STAT, CLOSE, LIST = range(1, 11)
# T's members (data, preview, index, preview index): absent, a save's temporary, under its name,
# a temporary half written.
T_ABSENT, T_TEMPORARY, T_FINAL, T_HALF = range(4)


def seed(flags=JOURNAL_OF_THE_FORM, cut=0, back=0, g=0, members=ALL, call=0, stranger_at=0, error=0,
         journal=b"", mark=b"", stranger=b"", mode=FULL, kind=0, second=0, extra=0, other_under_h=0, t=None,
         power_cut=None, g_files=None, older=None):
    """power_cut: (point, variant, seed) of a power cut in the first run (FileCalls' crash mode);
    older: F's older files in place of OLD."""
    t_byte = sum(state << (2 * m) for m, state in enumerate(t or []))
    head = bytes([flags, cut, back, g, members, call, stranger_at | mode << 3, error | kind << 1, second,
                  extra | other_under_h << 4, t_byte])
    cut_bytes = b"" if power_cut is None else struct.pack("<HBB", *power_cut)
    return head + b"".join(part(x) for x in (older or OLD) + NEW + (g_files or G)) + part(journal) + part(mark) + part(stranger) + cut_bytes


def delete_cut(k):
    return k << 1


def rename_cut(k):
    return k << 1 | 1


# Every member older and new: Place x4 (0-3), Decide (4), Aside x4 (5-8), In x4 (9-12: the data
# file last), Drop x4 (13-16), the journal's removal (17).
SEEDS = {
    "not_decided_pieces_half_placed": seed(cut=2),
    "decided_nothing_aside": seed(cut=5),
    "decided_data_aside": seed(cut=6),
    "decided_older_aside_new_index_in": seed(cut=11, g=delete_cut(1) , flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "decided_new_data_in_place": seed(cut=13),
    "decided_half_aside_of_data": seed(cut=5, flags=JOURNAL_OF_THE_FORM | HALF_STEP),
    "decided_half_in_of_index": seed(cut=10, flags=JOURNAL_OF_THE_FORM | HALF_STEP),
    "taken_back_part_of_the_way": seed(cut=11, back=3, flags=JOURNAL_OF_THE_FORM | TAKEN_BACK),
    "new_recording_data_only": seed(cut=3, members=0x00),
    "failing_call_while_going_forward": seed(cut=7, call=3),
    "failing_call_while_taking_back": seed(cut=8, back=1, call=2, error=1, flags=JOURNAL_OF_THE_FORM | TAKEN_BACK),
    "stranger_at_a_replaced_name": seed(cut=9, stranger_at=0, stranger=b"a stranger's file",
                                        flags=JOURNAL_OF_THE_FORM | STRANGER),
    "link_out_at_a_placing_name": seed(cut=2, stranger_at=4 | 2, flags=JOURNAL_OF_THE_FORM | LINK_OUT),
    "journal_not_the_program_s": seed(cut=7, flags=0, journal=b"\xa1dform\x7f\xff\x00\x00abcd"),
    "delete_mark_with_the_id_data_gone": seed(cut=17, g=delete_cut(2), flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "delete_mark_without_id_data_gone": seed(cut=17, g=delete_cut(2), flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM),
    "delete_mark_of_another_id": seed(cut=17, g=delete_cut(1), flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM,
                                      mark=b"0f1e2d3c-0000-4000-8000-00000000000d"),
    "delete_mark_with_the_id_data_there": seed(cut=17, g=delete_cut(0), call=1,
                                               flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "rename_mark_half_way": seed(cut=17, g=rename_cut(2), flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "rename_mark_half_step_of_data": seed(cut=17, g=rename_cut(3),
                                          flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID | HALF_STEP),
    "fat_stick_decided_data_aside": seed(cut=6, mode=FUSE_FAT),
    "fat_stick_read_fails_while_taking_back": seed(cut=8, back=1, call=2, kind=READ, mode=FUSE_FAT,
                                                   flags=JOURNAL_OF_THE_FORM | TAKEN_BACK),
    "links_without_the_flag_half_aside": seed(cut=6, mode=WITHOUT_NO_REPLACE, flags=JOURNAL_OF_THE_FORM | HALF_STEP),
    "read_fails_in_a_decided_repair": seed(cut=9, call=3, kind=READ),
    "stat_fails_while_taking_back": seed(cut=7, call=4, kind=STAT, flags=JOURNAL_OF_THE_FORM | TAKEN_BACK),
    # Looks that fail at the step files a journal names, each change still working: the journal
    # stays. The last older file aside, its look failing and again at the look before the
    # journal's removal; every look failing from the second on, with one step file or with all.
    "look_at_the_last_step_file_fails_twice": seed(cut=16, call=9, second=17, kind=STAT),
    "looks_fail_one_step_file_left": seed(cut=16, call=2, kind=STAT, extra=PERSISTENT),
    "looks_fail_in_a_decided_repair": seed(cut=9, call=2, kind=STAT, extra=PERSISTENT),
    "rename_fails_while_going_forward_no_links": seed(cut=7, call=2, kind=RENAME, mode=WITHOUT_NO_REPLACE_OR_LINKS),
    "delete_mark_with_the_id_unlink_fails": seed(cut=17, g=delete_cut(2), call=1, kind=UNLINK,
                                                 flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    # A stick without links or the flag: the rename probes the new name with an upload temporary,
    # whose removal fails; the next start's cleanup takes it.
    "rename_without_links_probe_removal_fails": seed(cut=17, g=rename_cut(2), mode=WITHOUT_NO_REPLACE_OR_LINKS, call=1,
                                                     kind=UNLINK,
                                                     flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "rename_mark_not_the_program_s": seed(cut=17, g=rename_cut(2), mark=b"\xa1dform\x7f\xff\x00\x00abcd"),
    "delete_of_the_earlier_form_index_there": seed(cut=17, g=delete_cut(1), flags=JOURNAL_OF_THE_FORM, mark=G[0]),
    "delete_of_the_earlier_form_unlink_fails": seed(cut=17, g=delete_cut(1), flags=JOURNAL_OF_THE_FORM | EARLIER_FORM,
                                                    call=3, kind=UNLINK),
    "delete_of_the_earlier_form_data_there": seed(cut=17, g=delete_cut(0), flags=JOURNAL_OF_THE_FORM | EARLIER_FORM),
    "two_failing_calls_while_going_forward": seed(cut=7, call=2, second=6),
    "stick_going_bad_while_taking_back": seed(cut=8, back=1, call=5, extra=PERSISTENT,
                                              flags=JOURNAL_OF_THE_FORM | TAKEN_BACK),
    "stick_going_bad_in_a_decided_repair": seed(cut=9, call=12, extra=PERSISTENT, mode=FUSE_FAT),
    "listing_fails_in_a_decided_repair": seed(cut=9, call=1, second=2, kind=LIST),
    "listing_fails_under_a_delete_mark": seed(cut=17, g=delete_cut(2), call=2, second=3, kind=LIST,
                                              flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "listing_fails_beside_a_cut_save": seed(cut=17, call=4, kind=LIST, extra=PERSISTENT, t=[T_TEMPORARY, T_FINAL, T_FINAL, T_TEMPORARY]),
    "rename_back_beside_another_recording_under_h": seed(cut=17, g=rename_cut(2), other_under_h=1 | 8,
                                                         flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "fat_stick_another_recording_under_small_h": seed(cut=17, g=rename_cut(2), other_under_h=1 | 8, mode=FUSE_FAT,
                                                      extra=OTHER_IN_OTHER_CASE,
                                                      flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID),
    "fat_stick_stranger_in_small_letters": seed(cut=9, stranger_at=0, stranger=b"a stranger's file", mode=FUSE_FAT,
                                                extra=STRANGER_IN_OTHER_CASE, flags=JOURNAL_OF_THE_FORM | STRANGER),
    "decided_journal_pieces_not_all_placed": seed(cut=2, extra=OTHER_DECISION),
    "decided_journal_pieces_not_all_placed_write_fails": seed(cut=2, extra=OTHER_DECISION, call=1, kind=WRITE),
    "bring_back_under_a_second_error": seed(cut=7, call=1, second=2, kind=RENAME),
    # The same upload again (the stored data file of the new one's bytes), its journal decided,
    # the data file's and the preview index's pieces gone: the stored data file is no new one in
    # place, and the placing is taken back.
    "same_upload_again_decided_pieces_gone": seed(cut=2, extra=OTHER_DECISION, older=[NEW[0]] + OLD[1:]),
    "same_upload_again_decided_all_placed": seed(cut=5, older=[NEW[0]] + OLD[1:]),
    # A cut save that is not whole, the removal of its preview (or its index) under its name
    # failing: a temporary stays for the next start, which removes the rest.
    "cut_save_cleanup_fails_at_the_preview": seed(cut=17, call=3, kind=UNLINK, t=[T_HALF, T_FINAL, T_FINAL, T_TEMPORARY]),
    "cut_save_cleanup_fails_at_the_index": seed(cut=17, call=4, kind=UNLINK, t=[T_HALF, T_FINAL, T_FINAL, T_TEMPORARY]),
    "power_cut_in_a_cut_save_s_cleanup_fat_stick": seed(cut=17, mode=FUSE_FAT, t=[T_HALF, T_FINAL, T_FINAL, T_TEMPORARY],
                                                        power_cut=(3, 0, 8)),
    "cut_save_whole_two_renamed": seed(cut=17, t=[T_TEMPORARY, T_FINAL, T_FINAL, T_TEMPORARY]),
    "cut_save_whole_read_fails": seed(cut=17, call=2, kind=READ, t=[T_TEMPORARY] * 4),
    "cut_save_whole_rename_fails": seed(cut=17, call=2, kind=RENAME, t=[T_TEMPORARY, T_FINAL, T_TEMPORARY, T_TEMPORARY]),
    "cut_save_half_written_no_data_file": seed(cut=17, t=[T_ABSENT, T_FINAL, T_FINAL, T_HALF]),
    "cut_save_half_written_data_file_there": seed(cut=17, t=[T_FINAL, T_HALF, T_TEMPORARY, T_ABSENT]),
    "power_cut_in_a_decided_repair": seed(cut=5, power_cut=(20, 9, 1)),
    "power_cut_in_a_decided_repair_fat_stick": seed(cut=7, mode=FUSE_FAT, power_cut=(30, 14, 2)),
    # No older recording: nothing is synced between the moves and the journal's removal but the moves' own syncs.
    "power_cut_placing_a_new_recording": seed(cut=5, members=0xF0, power_cut=(93, 3, 1)),
    "power_cut_while_taking_back": seed(cut=8, back=1, flags=JOURNAL_OF_THE_FORM | TAKEN_BACK, power_cut=(12, 5, 3)),
    "power_cut_after_a_failing_call": seed(cut=9, call=6, power_cut=(25, 7, 4)),
    "power_cut_finishing_a_rename": seed(cut=17, g=rename_cut(2), flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID,
                                         power_cut=(6, 2, 5)),
    "power_cut_finishing_a_delete": seed(cut=17, g=delete_cut(2), flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID,
                                         power_cut=(6, 3, 6)),
    "power_cut_finishing_a_cut_save": seed(cut=17, t=[T_TEMPORARY, T_FINAL, T_TEMPORARY, T_TEMPORARY], power_cut=(8, 4, 7)),
    # G without its previews: another recording's under H are not the rename's to take back.
    "rename_back_beside_another_recording_where_g_has_none": seed(
        cut=17, g=rename_cut(0), other_under_h=2 | 8, flags=JOURNAL_OF_THE_FORM | MARK_OF_THE_FORM | MARK_KNOWS_GS_ID,
        g_files=[G[0], b"", G[2], b""]),
}

# Inputs led by 0xff: runs of the storage steps themselves (fuzz/StepOperations.h). The byte after
# the tag is the file system's kind; then operations of four bytes: the operation and its names,
# the fault, its call and a last byte.
STEPS = 0xFF
RENAME_CALL = RENAME  # the kind of call, before the name goes to the operation
PLACE, RENAME, DELETE, START, SETTLE, STRANGER = range(6)
NO_FAULT, ONE_CALL, FROM_ON, POWER_CUT = range(4)
A, B, C = range(3)


def op(kind, a=A, b=B, fault=NO_FAULT, call=1, extra=0, enospc=False, variant=0, second=0, settle=0, counted=0):
    """call: from 1; variant: a power cut's (its seed in the upper bits); a stranger's place goes
    as its fault and its byte as extra; second: one failing call's second one, that many calls
    after it (1-16); settle: a settle's kind (placings, deletes, renames), in b's place; counted:
    the kind of call the fault's calls count (0: any)."""
    gap = (8 | (second - 1) << 4) if second else 0
    if kind == SETTLE:
        b = settle
    if kind != STRANGER:
        extra = (call - 1) // 128 | counted << 2
    return bytes([kind | a << 3 | b << 5, fault | (4 if enospc else 0) | variant << 2 | gap, (call - 1) % 128, extra])


def steps(*ops, mode=FULL):
    """The operations, then a start (the last operation is always one) and the two clean starts."""
    return bytes([STEPS, mode]) + b"".join(ops) + op(START)


# Each operation after two stored recordings, plainly and with each kind of fault at a few of its
# calls, on each kind of file system; a few longer runs of mixed operations and faults.
OPERATIONS = {
    "place": lambda **f: op(PLACE, A, **f),
    "rename": lambda **f: op(RENAME, A, C, **f),
    "delete": lambda **f: op(DELETE, A, **f),
    "start": lambda **f: op(START, **f),
    "settle_placings": lambda **f: op(SETTLE, A, settle=0, **f),
    "settle_deletes": lambda **f: op(SETTLE, A, settle=1, **f),
    "settle_renames": lambda **f: op(SETTLE, A, settle=2, **f),
    "settle_placing_by_path": lambda **f: op(SETTLE, A, settle=3, **f),
}
# Calls spread over each operation's (a placing that replaces a recording makes some 260, a
# settle one or two); on the other file systems fewer.
CALLS = {"place": (3, 20, 50, 100, 150, 200, 250), "rename": (3, 20, 50), "delete": (3, 20, 50), "start": (3, 20),
         "settle_placings": (1, 2), "settle_deletes": (1, 2), "settle_renames": (1, 2), "settle_placing_by_path": (1, 2)}
OTHER_MODES_CALLS = {"place": (20, 150), "rename": (20,), "delete": (20,), "start": (10,),
                     "settle_placings": (1,), "settle_deletes": (1,), "settle_renames": (1,),
                     "settle_placing_by_path": (1,)}
FAULTS = {"": NO_FAULT, "_one_call_fails": ONE_CALL, "_calls_fail_from_one_on": FROM_ON, "_power_cut": POWER_CUT}
MODES = {"": FULL, "_no_flag": WITHOUT_NO_REPLACE, "_no_links": WITHOUT_NO_REPLACE_OR_LINKS, "_fat_stick": FUSE_FAT}
for mode_name, mode in MODES.items():
    for op_name, make in OPERATIONS.items():
        for fault_name, fault in FAULTS.items():
            calls = [0] if fault == NO_FAULT else CALLS[op_name] if mode == FULL else OTHER_MODES_CALLS[op_name]
            for call in calls:
                name = "steps_%s%s%s%s" % (op_name, fault_name, "" if call == 0 else "_at_%d" % call, mode_name)
                SEEDS[name] = steps(op(PLACE, A), op(PLACE, B), make(fault=fault, call=max(call, 1)), mode=mode)
# Pairs: an operation that every call fails from one on leaves unfinished (its journal or mark
# stays), then each operation on its names, and a start, meeting an error at one of its first
# calls or later, or two errors.
FIRST = {"place": lambda call, counted=0: op(PLACE, A, fault=FROM_ON, call=call, counted=counted),
         "rename": lambda call, counted=0: op(RENAME, A, C, fault=FROM_ON, call=call, counted=counted),
         "delete": lambda call, counted=0: op(DELETE, A, fault=FROM_ON, call=call, counted=counted)}
FIRST_CALLS = {"place": (10, 100, 200), "rename": (10, 30), "delete": (10, 30)}
# The same counted among the operation's renames, every second of them (a placing that replaces
# a recording makes some 28: uploads, journal, moves; a rename 10, a delete 2): a state two renames
# long is left by one of them wherever the steps shift.
FIRST_RENAMES = {"place": range(2, 30, 2), "rename": range(2, 12, 2), "delete": (1, 2)}
THEN = {"place": lambda **f: op(PLACE, A, **f), "place_other": lambda **f: op(PLACE, C, **f),
        "rename": lambda **f: op(RENAME, A, C, **f), "rename_back": lambda **f: op(RENAME, C, A, **f),
        "delete": lambda **f: op(DELETE, A, **f), "delete_other": lambda **f: op(DELETE, C, **f),
        "start": lambda **f: op(START, **f)}
# The second operation's errors: at one of its first calls or later, two of them, or at its first
# or fourth rename (a placing's first come after its uploads, where it settles what was left).
THEN_FAULTS = ((3, 0, 0), (20, 0, 0), (10, 5, 0), (1, 0, RENAME_CALL), (4, 0, RENAME_CALL))
for first_name, first in FIRST.items():
    lefts = [("%d" % call, first(call)) for call in FIRST_CALLS[first_name]]
    lefts += [("rename_%d" % renames, first(renames, counted=RENAME_CALL)) for renames in FIRST_RENAMES[first_name]]
    for left_at, left in lefts:
        for then_name, then in THEN.items():
            for then_call, second, counted in THEN_FAULTS:
                name = "steps_%s_left_at_%s_then_%s_%s_at_%s%d" % (first_name, left_at, then_name,
                                                                  "two_calls_fail" if second else "one_call_fails",
                                                                  "rename_" if counted else "", then_call)
                SEEDS[name] = steps(op(PLACE, A), op(PLACE, B), left,
                                    then(fault=ONE_CALL, call=then_call, second=second, counted=counted))
# An operation's own settles that cannot answer: what an earlier one left stays (a placing left
# at every fourth of its renames, a delete at its data file's removal or its syncs, a rename at
# every fourth of its renames), then a placing, a rename or a delete of the name whose settles
# meet a listing that fails, with its one retry, at each of their listings, or a step file's
# read that fails twice: the operation must not go on over what was left.
LEFT = [("place_%d" % k, FIRST["place"](k, counted=RENAME_CALL)) for k in range(2, 30, 4)]
LEFT += [("delete_%s_%d" % (name, k), op(DELETE, A, fault=FROM_ON, call=k, counted=kind))
         for name, kind, calls in (("unlink", UNLINK, (1, 2)), ("fsync", FSYNC, (1, 2, 3, 4))) for k in calls]
LEFT += [("rename_%d" % k, FIRST["rename"](k, counted=RENAME_CALL)) for k in range(2, 12, 4)]
SETTLED = {"place": lambda **f: op(PLACE, A, **f), "rename": lambda **f: op(RENAME, A, C, **f),
           "delete": lambda **f: op(DELETE, A, **f)}
for left_name, left in LEFT:
    for then_name, then in SETTLED.items():
        for kind_name, kind, calls in (("list", LIST, range(1, 6)), ("read", READ, (1,))):
            for k in calls:
                name = "steps_%s_left_then_%s_%s_%d_fails_twice" % (left_name, then_name, kind_name, k)
                SEEDS[name] = steps(op(PLACE, A), op(PLACE, B), left,
                                    then(fault=ONE_CALL, call=k, second=1, counted=kind))
# A stranger's file at a step name of a placing left at every fourth of its renames (its journal
# chose the name free before): the start, or the next placing of the name, settles it with the
# stranger's file set aside under its untold name, kept.
for k in range(2, 30, 4):
    for step_name, step in (("placing", 0), ("replaced", 1)):
        for member_name, member in (("data", 0), ("preview", 1)):
            for then_name, then in (("start", op(START)), ("place", op(PLACE, A))):
                name = "steps_place_%d_left_stranger_at_%s_%s_then_%s" % (k, step_name, member_name, then_name)
                SEEDS[name] = steps(op(PLACE, A), op(PLACE, B), FIRST["place"](k, counted=RENAME_CALL),
                                    op(STRANGER, A, fault=member | step << 2, extra=k), then)
# Power cuts before each folder sync of a rename and a delete, of every prefix and a sample of
# the other subsets of what was not synced (the variant's bits): a rename whose moves went
# unsynced loses them under a later removal that was kept.
for op_name, kind, syncs in (("rename", RENAME, range(1, 9)), ("delete", DELETE, range(1, 7))):
    for k in syncs:
        for variant in range(0, 64, 9):
            name = "steps_%s_power_cut_at_fsync_%d_variant_%d" % (op_name, k, variant)
            SEEDS[name] = steps(op(PLACE, A), op(PLACE, B), op(kind, A, C, fault=POWER_CUT, call=k, counted=FSYNC,
                                                               variant=variant))
# The same where the file system refuses the flag but links (one through FUSE, which keeps no
# order among unsynced changes): each rename is a link and the old name's removal, and a cut that
# kept the removal alone lost the file unless the link was synced first.
for op_name, kind, syncs in (("rename", RENAME, range(1, 17)), ("delete", DELETE, range(1, 11))):
    for k in syncs:
        for variant in range(0, 64, 9):
            name = "steps_%s_power_cut_at_fsync_%d_variant_%d_no_flag" % (op_name, k, variant)
            SEEDS[name] = steps(op(PLACE, A), op(PLACE, B), op(kind, A, C, fault=POWER_CUT, call=k, counted=FSYNC,
                                                               variant=variant), mode=WITHOUT_NO_REPLACE)
# A rename cut, repaired at the start, then the same rename cut again before its third sync: the
# preview's link lost, its removal kept.
SEEDS["steps_rename_cut_twice_no_flag"] = steps(
    op(PLACE, A), op(PLACE, A), op(RENAME, A, C, fault=POWER_CUT, call=41, variant=27),
    op(RENAME, A, C, fault=POWER_CUT, call=3, counted=FSYNC, variant=27), mode=WITHOUT_NO_REPLACE)
# A placing whose syncs fail (one with its retry, or every call from one on) at each of its
# syncs, over a stored recording and of a new name: the decision's journal laid but not durable.
for k in range(1, 17):
    for target_name, target in (("over_a_stored", A), ("new", C)):
        SEEDS["steps_place_%s_fsync_%d_fails_twice" % (target_name, k)] = steps(
            op(PLACE, A), op(PLACE, B), op(PLACE, target, fault=ONE_CALL, call=k, second=1, counted=FSYNC))
        SEEDS["steps_place_%s_fsyncs_fail_from_%d" % (target_name, k)] = steps(
            op(PLACE, A), op(PLACE, B), op(PLACE, target, fault=FROM_ON, call=k, counted=FSYNC))
SEEDS["steps_mixed"] = steps(op(PLACE, A), op(PLACE, B), op(RENAME, A, C), op(DELETE, B), op(PLACE, B),
                             op(STRANGER, C, fault=1 << 2 | 2), op(RENAME, B, A), op(START), op(SETTLE, C, settle=2))
SEEDS["steps_mixed_faults"] = steps(op(PLACE, A), op(PLACE, A, fault=ONE_CALL, call=40), op(RENAME, A, B, fault=FROM_ON, call=12),
                                    op(PLACE, C, fault=POWER_CUT, call=30), op(DELETE, B, fault=ONE_CALL, call=8),
                                    op(START, fault=ONE_CALL, call=10), op(PLACE, B), op(DELETE, C, fault=FROM_ON, call=5))
SEEDS["steps_mixed_faults_fat_stick"] = steps(op(PLACE, B), op(PLACE, B, fault=FROM_ON, call=30), op(RENAME, B, C, fault=ONE_CALL, call=6),
                                              op(PLACE, A, fault=POWER_CUT, call=50, variant=3), op(START, fault=FROM_ON, call=15),
                                              op(DELETE, C, fault=ONE_CALL, call=4), mode=FUSE_FAT)
# A delete whose removals fail after its data file went leaves its mark and the rest; a delete of
# the name again, then another recording renamed to the name: the mark names none of its files.
SEEDS["steps_delete_mark_left_then_another_renamed_to_its_name"] = steps(
    op(PLACE, A), op(RENAME, A, B), op(PLACE, A), op(DELETE, A, fault=FROM_ON, call=30), op(DELETE, A), op(RENAME, B, A))

if __name__ == "__main__":
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("%d seeds in %s" % (len(SEEDS), OUT))
