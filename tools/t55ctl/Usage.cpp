// The texts t55ctl help prints, one entry a command, so that the help of one command shows only
// that command; "help reference" joins them all, for the manual page. They are the tool's
// documentation: the README and the tests quote them, so a change here is a change of the
// command-line contract.
#include "tools/t55ctl/Usage.h"

#include "tools/t55ctl/BuildNotes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tools/common/HelpEntry.h"

namespace t55::ctl {
namespace {

// ---- the commands ----

constexpr std::string_view kDecode = R"(  decode [--machine TEXT] [--port N] HEX [HEX ...] [--sent]
         [--write-guard HEX8]
  decode [--machine TEXT] [--port N] [--write-guard HEX8] --pcap FILE
      Takes each datagram apart into its fields and runs each one a reader
      sent through the console's own receive dispatcher, one console state
      for the whole call; prints one line of JSON per datagram:
      {"code":"5a","kind":"show-text","machine":5,"sound":"短滴一声",
      "text":"请刷卡",...,"problems":[],"effects":[]}. "kind" is the
      message's name ("" for a code the console neither sends nor reads), its
      fields follow flat, "problems" lists what is wrong with it (too short
      for its kind, a check byte or the write guard wrong, bytes after the
      end of a command) and "effects" what the console does with it (none
      for its own commands). The field names of every kind are listed in
      the README. Write guards are shown as "write_guard_ok": true or false,
      never their value.
      HEX      one datagram as hexadecimal bytes, either case: plain (d1c0a8),
               spaced, colon- or dash-separated (d1:c0:a8), 0x before each
               byte or the whole (0xd1 0xc0, 0xd1c0a8); "" is an empty
               datagram; - reads one datagram a line from standard input
               (blank lines skipped). A code only the console sends (a5, 5a,
               96 ...) is a command, every other one a reader's datagram
      --sent          every HEX is a command the console sent (for the codes
                      of both directions: 20 to 23, 4a, 4b, c3, d2)
      --pcap FILE     every UDP datagram over IPv4 to or from the port in a
                      capture file (pcap or pcapng; Ethernet, Linux cooked or
                      raw IP), in capture order; each line begins with
                      "frame" (from 1), "time" (the capture time, UTC,
                      2026-12-24T16:10:32.123456Z; to the second, and a
                      problem, when the record's fraction is a second or
                      more), "from", "sport", "to", "dport". Sent to the
                      port is the console's side (a command), sent from it
                      a reader's; between the port and itself the code
                      tells, and for a code of both directions whether bytes
                      1 to 4 are the sender's address (a reader's). Reader
                      rows take the capture time (local time). IP fragments
                      and datagrams the capture cut short are skipped with a
                      note on standard error; a file that cannot be read
                      ends decode (exit 2)
      --machine TEXT  the text of the machine-number field (default 00000)
      --port N        the console's UDP port, 0 to 65535 (default 39169)
      --write-guard HEX8  the guard to judge commands by (else the
                      settings file's, read only when a command carries one)
)";

constexpr std::string_view kEncode = R"(  encode REQUEST [OPTIONS]
      Prints the datagram of one console request as one line of lowercase
      hexadecimal digits, ready for "t55sim peer" or "t55ctl decode".
      REQUEST   search          search-readers, to which every reader on
                                the network answers with its parameters (a5)
                gateway-params  request-gateway-params, to which the
                                connected readers answer with their
                                cross-gateway parameters (a6)
                or a window command (below) with its options. encode takes
                no destination: the checks read the window's start address
                192.168.1.218.
)";

// The behaviour described here lives in SendOnce and PortOptions: the printed line, the port bound
// without sharing, and the ranges, where the local port may be 0 but the reader's may not. Both
// defaults are the one constant that Ports starts from. The clone is missing from this synopsis,
// so ToolTopic adds a line for it.
constexpr std::string_view kSend =
    R"(  send COMMAND (--to A.B.C.D | --broadcast) [--port N] [--dest-port N]
       [OPTIONS]
      Builds a window command (below) as encode does and sends it once; then
      prints one line: "sent N bytes to A.B.C.D:P: HEX".
      --to A.B.C.D    the reader's address: four parts joined by ".", each
                      checked as the window checks its four address fields
                      (refused when empty, not a number or above 255);
                      "010" is 10
      --broadcast     to 255.255.255.255, as with the window's broadcast box
                      ticked; the start address 192.168.1.218 still passes
                      the checks. Not for read-clock, which the window always
                      sends to the address.
      --port N        the local port, 0 to 65535 (default 39169; 0 lets the
                      system choose). The socket binds it on all interfaces
                      without sharing it, so send fails (exit 3) while
                      another program, such as a running t55console, holds
                      it.
      --dest-port N   the reader's port, 1 to 65535 (default 39169)
      The network-parameter commands (below) take no --to or --broadcast:
      they always go to 255.255.255.255, as the window sends them.
)";

constexpr std::string_view kSearch = R"(  search [--wait SECONDS] [--gateway] [--json] [--port N]
      Finds the readers on the local network as the console's search button
      does: broadcasts search-readers (a5) to 255.255.255.255, then lists
      every reader that reports its parameters while it waits (f1 from older
      models, f2 from cross-gateway ones, asked for or not). A reader that
      reports twice is one row, at the place of its last report. Every other
      datagram, the request's own echo included, is ignored and answered by
      nothing.
      --wait SECONDS  how long to listen after sending, 0 to 3600, fractions
                      allowed (0.5); default 2
      --gateway       also broadcast request-gateway-params (a6)
      --json          print one JSON array instead of the table, one element
                      per row: {"row":[12 texts],"model":M}, M "old" when the
                      gateway column (the sixth) is blank, else "cross-gateway"
      --port N        the console's UDP port, 1 to 65535 (default 39169): the
                      socket binds it on all interfaces and the requests go
                      to it
      Prints a line of the reader table's 12 column captions, then one line
      per reader, its 12 texts; tabs separate the texts. Exits 0 also when no
      reader answered.
      The socket does not share its port, so search cannot run while another
      program, such as a running t55console, holds it (exit 3). It asks for a
      4 MiB receive buffer so that the answers of thousands of readers at once
      are all kept, and warns on standard error when the system grants less
      (root gets it; others can raise the cap, net.core.rmem_max).
)";

constexpr std::string_view kWatch =
    R"(  watch [--bind ADDRESS] [--port N] [--machine TEXT] [--json] [--commands]
        [--exit-on-closed-output] [--max-readers N] [--mqtt URL
        [--mqtt-prefix P] [--mqtt-user NAME] [--mqtt-password-file FILE]
        [--mqtt-cafile FILE] [--mqtt-commands LIST] [--mqtt-any-reader]
        [--mqtt-inflight N]] [--journal PATH | --no-journal]
      The console without its window: binds as the console does (all
      interfaces, or the adapter address --bind names; port 39169 or --port),
      without sharing the port and with the large receive buffer, runs every
      datagram through the console's receive session with one console state,
      sends every acknowledgement and reply the window sends, and keeps the
      reader table (at most --max-readers rows, default 100000). Writes one
      line per datagram on standard output: time, reader, kind and the report
      text; with --json one JSON object: {"time","from","port","code","kind",
      "reader","effects" (as decode prints them),"replies":[{"to","port",
      "hex","outcome"}]}: "from" and "port" the sender, "reader" the address
      the report carries (where the replies go). Runs until SIGINT or
      SIGTERM, then writes a summary on standard error (with --json also as
      one line {"summary":{...}}) and exits 0; exit 3 when the port is taken.
      Standard output never holds up the acknowledgements: up to 8 MiB of
      lines wait for a consumer that reads slowly; past that lines are
      skipped, and a write error (the consumer gone, a full disk) loses
      lines; both are told on standard error and counted in the summary.
      --machine TEXT  the machine-number field the replies carry (default
                      00000)
      --commands      also read commands from standard input, one JSON object
                      a line, the options of send as its keys:
                      {"cmd":"text2","to":"10.55.0.7","text":"欢迎","id":7}.
                      Each is sent from the watching socket (to --dest-port,
                      default the watch's port) and answered by a line
                      {"reply_to":ID,"sent":{"to","port","hex"}}, or
                      {"reply_to":ID,"refused":TEXT,"option":NAME}, ID the
                      "id" or the line number. A line that is no JSON or
                      names an unknown command or option is refused
                      ("usage":true) and the watch goes on; the end of
                      standard input ends the commands, not the watch. A
                      flood of lines is taken at most 256 (or 1 ms) at a
                      time between readings of the readers' socket.
      --exit-on-closed-output
                      end the watch (summary, exit 0) when the consumer of
                      standard output has closed it; without it the watch
                      goes on acknowledging and counts the lines lost
      --mqtt URL      also publish every event's JSON object to an MQTT broker
                      (mqtt://HOST[:PORT], mqtts://HOST[:PORT] for TLS), QoS 1,
                      on PREFIX/READER/KIND, and a retained status
                      PREFIX/_watch/HOST ("online", "offline" when the watch
                      goes). While the broker is away the readers are still
                      acknowledged and the events wait, in order: with a
                      journal in it (each acknowledged report published from
                      its row, without "replies", and marked delivered once
                      the broker has it; a restart goes on from the first not
                      delivered; PREFIX/_watch/HOST/backlog says how many
                      wait), else, and for what it does not keep, in a memory
                      queue of 100000 (the oldest dropped, and lost when the
                      watch ends). The broker is connected in
                      the background and retried while it cannot be reached
                      (a warning); exit 3 when it refuses the login or cannot
                      be trusted over TLS before any reader was answered.
      --mqtt-prefix P the topics' first level (default t55)
      --mqtt-user NAME, --mqtt-password-file FILE
                      the broker's credentials (the file's first line)
      --mqtt-cafile FILE  the CA file for mqtts://
      --mqtt-commands LIST  the commands taken from PREFIX/READER/cmd/COMMAND
                      (a JSON body as on standard input, the result published
                      to .../result): names joined by commas, or all; none by
                      default. The network-parameter, password and card-write
                      commands only when named one by one. A command goes only
                      to the topic's READER if it answered a search or
                      reported in the last 24 hours, on the port it reported
                      from; a body naming dest-port, port, local-port,
                      broadcast or another "to" is refused.
      --mqtt-any-reader  a command may go to a READER not heard from too (on
                      port 39169); the addresses no reader can have are still
                      refused.
      --mqtt-inflight N  at most N messages wait for the broker's PUBACK at a
                      time (default 20, 1 to 65000)
      --journal PATH  keep every datagram and acknowledged report in this
                      SQLite file before the acknowledgements leave (default
                      the console's, $XDG_DATA_HOME/t55console/journal.sqlite,
                      or the settings file's [journal] path). While it cannot
                      be written nothing is acknowledged (the readers resend),
                      a line on standard error says why, and it is tried again
                      every second. Exit 3 when another program keeps it.
      --no-journal    acknowledge without keeping anything
)";

constexpr std::string_view kJournal =
    R"(  journal follow [--journal PATH] [--from ID | --since TIME] [--kind K ...]
       [--all] [--json]
  journal query [--journal PATH] [--reader A.B.C.D]
       [--card HEX | --card-decimal N] [--kind K] [--since TIME]
       [--until TIME] [--duplicates] [--limit N] [--json | --csv]
  journal stats [--journal PATH] [--json]
      Reads the journal that the console and t55ctl watch --journal keep: an
      event for every acknowledged report (swipes, keypad, card leave, card
      blocks, clock) and every datagram received and sent. It reads while
      the writer writes and never changes the file.
      follow prints the events from a point on, then each one as it is
      committed (it looks every 150 ms), until SIGINT or SIGTERM or until
      standard output is closed; exit 0 (exit 3 when the file is removed or
      replaced meanwhile: a new journal numbers its ids from 1 again). Every
      line begins with its id: a consumer that was away goes on with --from
      the last id it saw.
      query prints the events that pass every filter given, oldest first;
      stats the journal's rows, size, oldest and newest datagram and the
      events not yet delivered.
      An event is one line: ID TIME READER KIND, "card HEX" or "keys K",
      "machine N sequence N", and "duplicate" for a copy the reader resent;
      with --json one object: {"id","time" (ISO 8601 with the offset of the
      moment, to the millisecond),"reader","machine","sequence","kind",
      "card" (as decode prints it) or "keys","duplicate","delivered","from",
      "port","hex","effects" (the kept bytes run through the dispatcher as
      decode runs them)}.
      --journal PATH  the journal file (default the settings file's [journal]
                      path, else $XDG_DATA_HOME/t55console/journal.sqlite,
                      else ~/.local/share/t55console/journal.sqlite)
      --from ID       (follow) begin after this id; 0 from the start. Without
                      --from or --since, from now on
      --since TIME    at or after TIME; --until TIME: before it. TIME is a
                      date (2026-12-24, its local midnight) or ISO 8601
                      (2026-12-24T18:30:00, seconds and a fraction optional),
                      local time unless it ends in Z or an offset (+08:00)
      --kind K        only events of this kind: card-swipe, card-swipe-16,
                      card-swipe-old, keypad, keypad-old, card-leave,
                      card-leave-old, card-blocks, clock (follow takes it
                      more than once; with --all any datagram's kind)
      --all           (follow) every datagram instead of the events, its id
                      that of the datagram: {"id","time","direction",
                      "reply","peer","port","code","kind","fate","size",
                      "hex" (null when it carried a secret),"failure"}
      --reader A.B.C.D  the reader's address, as the report carries it
      --card HEX      the card as decode prints it (8 hexadecimal digits,
                      12 for card blocks); --card-decimal N the number a
                      report shows (物理卡号[0190787228])
      --duplicates    only the copies a reader resent
      --limit N       at most N events
      --json          one JSON object a line (stats: one object)
      --csv           CSV with a header line, for a spreadsheet: a cell
                      beginning with = + - @, a tab or a carriage return gets
                      a ' in front and quotes
      No journal at the path: exit 2; one that cannot be read (of a newer
      version, damaged, not a journal): exit 3.
)";

// ---- the window commands, for encode and send ----

constexpr std::string_view kWindowIntro =
    R"(Window commands, for encode and send. Each runs the window's checks in the
window's order and refuses what the window refuses, with the window's message
followed by the option that gave the refused text, as in 机号不能为空
(--machine); exit 1, nothing sent. A TEXT is what an operator types into the
window's field, as typed; each default is the field's text when the window
opens.
)";

// Kept apart from the entries so that it is printed once in the full reference but repeated in the
// help of each single window or card command. The network commands do not get it: for set-net
// --machine is a required new number, and the range commands have no such option.
constexpr std::string_view kEveryWindowCommand = R"(  Every window command takes:
      --machine TEXT  the machine-number field (default 00000)
)";

constexpr std::string_view kBeep = R"(  beep [--sound N]
      beep (96, 4 bytes) sounds the buzzer.
      --sound N       the position in the sound list, 0 to 11 (0 one short
                      beep ... 11 two long and three short), or -1 for no
                      selected entry (sent as ff); default 0
)";

constexpr std::string_view kRelay = R"(  relay-open [--relay N] [--time TEXT]
  relay-close [--relay N] [--time TEXT]
      relay (78, 6 bytes) opens or closes relays; the time is checked
      first, then the machine number.
      --relay N       the position in the relay list: 0 all relays, 1 to 8
                      that relay, -1 no selected entry (all relays);
                      default 1
      --time TEXT     in units of 20 ms, 65535 for ever (default 300)
)";

constexpr std::string_view kText = R"(  text2 [--text TEXT] [--sound N | --no-sound]
  text4 [--text TEXT] [--sound N | --no-sound]
  text4-legacy [--text TEXT] [--sound N | --no-sound]
      Shows a text on a two-line display (show-text, 5a, 39 bytes), on a
      four-line one (show-text, 5a, 77 bytes) or on a four-line one of
      before 2013 (show-text-legacy, 4b, 77 bytes). The text goes in GBK,
      filled with spaces or cut to 34 or 72 bytes, also inside a Chinese
      character.
      --text TEXT     default: the window's seventeen Chinese characters
      --sound N       the sound played with it, as for beep (default 0)
      --no-sound      no sound (ff), as with the window's sound box not
                      ticked
)";

constexpr std::string_view kStandby =
    R"(  standby2 [--power-on TEXT] [--standby TEXT] [--write-guard HEX8]
  standby4 [--power-on TEXT] [--standby TEXT] [--write-guard HEX8]
      set-standby-texts (1e) stores the texts that a two-line (76 bytes) or
      four-line (116 bytes) display shows at power-on and while it waits for
      a card.
      --power-on TEXT 34 or 72 bytes (default 欢迎使用以太网IC读卡器)
      --standby TEXT  34 or 36 bytes (default 请刷卡...... for standby2; for
                      standby4 the window's two halves of 18 bytes)
)";

constexpr std::string_view kReadClock = R"(  read-clock
      read-clock (d2, 3 bytes) asks for the reader's clock.
)";

constexpr std::string_view kSetClock =
    R"(  set-clock [--year T] [--month T] [--day T] [--hour T] [--minute T]
       [--second T] [--write-guard HEX8]
      set-clock (c3, 14 bytes) sets the reader's clock. Each T is an
      integer text (default 00) sent as its low eight bits, with no range
      test; a T that is no integer is refused.
)";

constexpr std::string_view kAdminPassword =
    R"(  admin-password [--password TEXT] [--write-guard HEX8]
      set-admin-password (0f, 11 bytes) changes the reader's administrator
      password: characters 1-2, 3-4 and 5-6 each read as two hexadecimal
      digits; fewer than six characters are refused. Default: the settings
      file's AdminPassword.
)";

// Printed once in the reference, after the window commands, although it lists card and network
// commands too; the help of a single command gets it when its entry contains the option. The list
// of names must therefore agree with the entries that show --write-guard HEX8. The blank line at
// the end separates it from what follows.
constexpr std::string_view kWriteGuard = R"(  --write-guard HEX8
      The four WriteGuard bytes that standby2, standby4, set-clock,
      admin-password, set-read-blocks, write-blocks, write-config,
      change-card-password, set-net and target-range carry, as 8
      hexadecimal digits, first byte first. Without it they come from the
      settings file $XDG_CONFIG_HOME/t55console/t55console.ini (else
      ~/.config/t55console/t55console.ini), which is created with the
      defaults and mode 0600 when missing. The other commands never read it.

)";

// ---- the card commands ----

constexpr std::string_view kCardIntro =
    R"(Card commands, for encode and send: the card panel of the window, which works
on a T5557, T5567 or T5577 card lying in the reader's field. Card memory is
4-byte blocks: page 0 holds blocks 0 to 7 (0 the configuration, 7 the card
password), page 1 blocks 1 to 4, fixed at the factory (1 and 2 on a T5557).
Apart from set-read-blocks the window converts the machine number and the
four parts of --to without checking them: a text that is no integer, or a part
outside 0 to 255 (which would reach another host), ends the command (exit 1,
nothing sent); the machine number is sent as its low bits (70000 as 4464, 70
11).
)";

constexpr std::string_view kSetReadBlocks =
    R"(  set-read-blocks [--use-password] [--password HEX] [--page0 LIST]
       [--page1 LIST] [--write-guard HEX8]
      set-read-blocks (4a, 14 bytes) sets which blocks the reader reads
      from cards and whether it reads them with the password, as the block
      dialog of the window's 设定读卡的块号及密码 button does. The dialog's
      checks come first, then those of the machine number and of the four
      parts of --to (as for beep). No block is needed.
      --use-password  read with the password (the dialog's 密码 box): the
                      password must then hold 8 characters at least
      --password HEX  sent also without --use-password; its first byte must
                      be even, else the window's advice (由于T55系列...)
                      proposes the text with that byte one lower. Default:
                      the settings file's CardPassword
      --page0 LIST    the page-0 blocks to read, 0 to 7
      --page1 LIST    the page-1 blocks to read, 1 to 4
)";

constexpr std::string_view kReadBlocks =
    R"(  read-blocks [--card HEX] [--password HEX] [--page0 LIST] [--page1 LIST]
      read-blocks (21, 6 to 16 bytes) reads the chosen blocks of the card,
      block 7 included; one block of either page at least.
)";

constexpr std::string_view kWriteBlocks =
    R"(  write-blocks [--card HEX] [--password HEX] [--page0 LIST] [--data HEX]
       [--write-guard HEX8]
      write-blocks (22, 14 to 44 bytes) writes page-0 blocks: 1 to 6, and
      7 only without --password; block 0 is dropped (write-config writes
      it). One block must be left.
      --page0 LIST    the blocks to write
      --data HEX      the data, 8 digits a block, the lowest block first;
                      digits beyond are ignored, fewer are refused. Default:
                      the window's 96 sample digits (1234567890123456 six
                      times)
)";

constexpr std::string_view kWriteConfig =
    R"(  write-config [--card HEX] [--password HEX] [--config HEX]
       [--initial-password HEX] [--write-guard HEX8]
      write-config-block (20, 12 to 26 bytes) writes the configuration
      block, page 0 block 0.
      --config HEX    the new block 0, 8 digits (default 000880E8)
      --initial-password HEX
                      also store this as the card password; its first byte
                      must be even (the advice as for set-read-blocks)
)";

constexpr std::string_view kChangeCardPassword =
    R"(  change-card-password [--card HEX] [--old HEX] [--new HEX]
       [--write-guard HEX8]
      change-card-password (23, 16 or 22 bytes) replaces the card
      password. Each needs 8 characters at least, and the new one's first
      byte must be even (the advice as for set-read-blocks). Default for
      both: the settings file's CardPassword. Takes no --password.
)";

// Appended after the card entries in the reference and after each card command's own help. It has
// to name the commands to which an option is limited, since a reader of one topic sees options
// that this command may not take. The trailing blank line sets it off from the next section or the
// footer.
constexpr std::string_view kCardOptions = R"(  The card commands' options:
      --card HEX      act only on the card with this number, 12 digits (2
                      bytes of page-1 block 1, then the 4 of block 2);
                      without it, on any card
      --password HEX  (read-blocks, write-blocks, write-config) the card's
                      password, 8 characters at least, sent with the
                      command; without it the command carries none
      LIST            block numbers joined by "," (1,2,6); a number given
                      twice counts once. An empty text (--page1=) or no
                      option at all: no block. Anything else is a usage
                      error (exit 2)
      HEX             hexadecimal digits as typed in the window's field,
                      either case, two a byte, first byte first; characters
                      beyond the field's bytes are ignored and a lone last
                      digit is its own value. A missing pair or a character
                      that is no hexadecimal digit (--config 123456) ends
                      the command with the window's conversion error (exit
                      1, nothing sent)
      Refusals name the option, as in 卡号长度不足 (--card); the block
      messages name --page0, and --page1 for reads.

)";

// ---- the network-parameter commands ----

constexpr std::string_view kNetIntro =
    R"(Network-parameter commands, for encode and send: the dialogs that change the
network settings of readers. send sends them once to 255.255.255.255 whatever
it is asked (a route for it is needed): set-net and set-net-old name their
reader by its factory serial, target-range and target-range-old every reader
of the model whose machine number lies in the range; no reader answers them.
The options fill the dialog's boxes and the dialog's checks run in its order,
refusing what it refuses with its message and the option (an address or MAC
part counted from 1), as in 输入不能大于255 (--mask, part 3); exit 1, nothing
sent. Every option shown without brackets must be given (exit 2).
)";

constexpr std::string_view kSetNet =
    R"(  set-net --machine TEXT --ip A.B.C.D --mask A.B.C.D --host A.B.C.D
       [--host-mac MAC] --gateway A.B.C.D [--gateway-mac MAC] [--port TEXT]
       --serial SERIAL [--beep] [--dhcp] [--resend N] [--card-leave]
       [--write-guard HEX8]
      set-net-params (f9, 42 bytes) rewrites every setting of one
      cross-gateway reader, as the dialog of the window's
      更改参数并更新至读卡器 button does.
      --machine TEXT  the reader's new machine number, up to 65535
      --ip A.B.C.D    the reader's own address; its first part 1 to 223,
                      unless the address is 255.255.255.255
      --mask A.B.C.D  its subnet mask
      --host A.B.C.D  the target host, the computer that receives its card
                      reports (255.255.255.255: every computer)
      --host-mac MAC  the target host's MAC address (default auto)
      --gateway A.B.C.D
                      the reader's gateway
      --gateway-mac MAC
                      the gateway's MAC address (default auto)
      --port TEXT     the reader's fixed UDP port, up to 65535 (default
                      39169); send set-net takes the local port as
                      --local-port N (as send's --port N)
      --beep          the reader beeps when a card is swiped
      --dhcp          the reader takes its address by DHCP
      --resend N      while a card stays present, resend its report: 0
                      never, 1 every second, 2 every 2 s, 3 every 5 s, 4
                      every 10 s, or -1 for no chosen entry (sent as 7);
                      default 0
      --card-leave    the reader reports when the card leaves
)";

constexpr std::string_view kSetNetOld =
    R"(  set-net-old --machine TEXT --ip A.B.C.D --mask A.B.C.D --host A.B.C.D
       --serial SERIAL [--beep]
      set-net-params-old (f0, 20 bytes) does the same for one old-model
      reader, which has no gateway; no WriteGuard. The first part of --ip
      must be 1 to 223, with no exception for 255.255.255.255. The reader's
      port is not sent. The beep is off without --beep (the dialog's box
      starts ticked).
)";

constexpr std::string_view kTargetRange =
    R"(  target-range (--all | --first TEXT --last TEXT) --host A.B.C.D
       [--host-mac MAC] [--write-guard HEX8]
      set-target-host-range (e8, 24 bytes) sets the target host of every
      cross-gateway reader in the range, as the dialog of the window's
      批量设置读卡器目标主机IP地址(跨网关机型) button does.
)";

constexpr std::string_view kTargetRangeOld =
    R"(  target-range-old (--all | --first TEXT --last TEXT) --host A.B.C.D
      set-target-host-range-old (e1, 13 bytes) does the same for old-model
      readers (the 批量设置读卡器目标主机IP地址(旧版机型) button); no
      WriteGuard.
)";

// Shared by the four network entries and printed after them. It separates two kinds of failure: a
// text that does not have the shape of an address, MAC or serial is a usage error, while a part
// that the dialog itself rejects is a refusal. A part of -1 passes the dialog and goes out as ff,
// that is 255.
constexpr std::string_view kNetOptions = R"(  The network-parameter commands' options:
      A.B.C.D         four parts joined by ".", each checked as the
                      dialog checks its box: not empty, an integer text,
                      at most 255 ("010" is 10; a negative one passes and
                      is sent as its low eight bits). Not three dots: a
                      usage error
      MAC             auto: the reader finds the address itself (自动搜;
                      sent as six ff); or six groups of one to three
                      characters joined by "-" or ":" (02-00-0A-37-FF-FE),
                      which the reader uses and locks (指定并锁存): each
                      must be a hexadecimal number, and its low eight bits
                      are sent. Any other shape is a usage error
      SERIAL          the reader's factory serial as the reader table shows
                      it: four groups of three decimal digits, 000 to 255,
                      joined by "-" (192-168-001-042); else a usage error
      --all           every reader of the model: the range 0 to 65535
      --first TEXT --last TEXT
                      the range of machine numbers, each judged on its text
                      with blanks trimmed: not empty, an integer text, at
                      most 65535; a first one above the last is sent as
                      given. --all with them is a usage error

)";

// One entry serves all three subcommands, and HelpText accepts their extra words for it. The JSON
// sample repeats the key order of T55x7ConfigJson, and the preset names repeat the message in
// ConfigBuild, so they change together. The two spellings of the sample number agree: 0190787228
// in decimal is 0B5F2E9C in hexadecimal.
constexpr std::string_view kT55x7 = R"(  t55x7 config decode HEX8
  t55x7 config build (--preset NAME | --modulation M --rate N --max-block N
       [--psk-clock N] [--master-key N] [--password] [--st] [--aor] [--otp]
       [--por-delay] [--extended [--fast-write] [--inverse-data]])
  t55x7 em4100 ID [--decimal] [--version-byte HH]
      Work out T5577 blocks without a reader. Bit 0 of a block is its most
      significant bit, as the T5577 datasheet counts.
      config decode prints block 0's fields as one JSON object:
      {"master_key":0,"extended":false,"data_rate":64,"modulation":
      "manchester","psk_clock":2,"aor":false,"otp":false,"max_block":2,
      "password":false,"sequence_terminator":false,"por_delay":false}, in
      extended mode (master key 6 or 9 and the X-mode bit) also
      "fast_write" and "inverse_data"; psk_clock is null for the undefined
      carrier code. Modulations: direct, psk1, psk2, psk3, fsk1, fsk2,
      fsk1a, fsk2a, manchester, biphase, biphase57, reserved.
      config build prints block 0 as 8 uppercase hexadecimal digits.
      --preset NAME   t5577-factory (000880E8), em4100 (00148040), hid-prox
                      (HID Prox and AWID: FSK2a RF/50, 3 blocks) or
                      indala64 (PSK1 RF/32, 2 blocks); no other option
      --modulation M  one of the modulations above but reserved
      --rate N        the bit rate RF/N: 8, 16, 32, 40, 50, 64, 100 or 128;
                      with --extended any even N from 2 to 128
      --max-block N   the last block sent in regular read mode, 0 to 7
      --psk-clock N   the PSK carrier RF/N: 2 (default), 4 or 8
      --master-key N  0 to 15 (default 0; 6 with --extended, which needs 6
                      or 9)
      --password, --st, --aor, --otp, --por-delay
                      password mode, sequence terminator, answer on request,
                      one-time programmable, power-on-reset delay
      --extended, --fast-write, --inverse-data
                      extended mode and its two options
      A field no block can carry is refused with the option (exit 1).
      em4100 prints the EM4100 frame of a card number as blocks 1 and 2 and
      the configuration that sends it: {"blocks":["FF8C6529","8C94A940"],
      "config":"00148040"} for 1122334455.
      ID              hexadecimal: 8 digits (version byte 0) or 10, the
                      version byte first; with --decimal the number as the
                      report shows it, 10 decimal digits (物理卡号
                      [0190787228] is --decimal 0190787228, hex 0B5F2E9C)
      --version-byte HH
                      the version byte of an 8-digit or --decimal ID
)";

// This documents CloneEm4100: the order of the two writes, the stop at the first failure and exit
// code 4, which is kExitCardFailure. The default wait is not written in that function but taken
// from SearchOptions. The text starts with "send" because the command cannot be given without it.
constexpr std::string_view kCloneEm4100 =
    R"(  send clone-em4100 --to A.B.C.D --card ID [--decimal] [--version-byte HH]
       [--password HEX8] [--wait SECONDS] [--machine TEXT] [--port N]
       [--dest-port N] [--write-guard HEX8]
      Gives the T5577 card lying on the reader the EM4100 number ID (as for
      t55x7 em4100): write-blocks writes blocks 1 and 2, then write-config
      block 0 = 00148040, each as the card panel sends it (with the card
      password when --password is given; the window's checks first, nothing
      sent when they refuse). After each it waits up to --wait seconds
      (default 2) for the reader's result on its socket and prints one line:
      {"step":"write-blocks","sent":{"to","port","hex"},"answer":HEX,
      "status":N,"effects":[...] as decode prints them}. It stops at the
      first result with a status other than 0, or none ("answer":null):
      exit 4.
)";

// ---- what every command shares ----

constexpr std::string_view kFooter =
    R"(Options without a value: --gateway, --json, --broadcast, --no-sound,
--use-password, --beep, --dhcp, --card-leave and --all; decode's --sent,
watch's --commands, --exit-on-closed-output, --mqtt-any-reader and
--no-journal, journal's --duplicates and --csv, the --decimal of t55x7 em4100
and send clone-em4100, and the --password, --st, --aor, --otp, --por-delay,
--extended, --fast-write and --inverse-data of t55x7 config build. Every other
option also takes the --name=value form; a value may begin with "-". An option
may be given once, journal follow's --kind more often.
Exit codes: 0 done, 1 refused by the window's checks or a text that does not
convert (its message on standard error, nothing sent), 2 usage error (also a
settings file that cannot be read or created, or no journal at the path),
3 network failure (search, send: the port is taken, the socket cannot be
opened, or a datagram cannot be sent) or a journal that cannot be read, 4 a
clone step failed or went unanswered (send clone-em4100).
)";

// Not part of kEntries, so neither Find nor the loops over the table see it. Reference appends it
// by hand, and Overview has its own short lines for help and --version.
constexpr std::string_view kHelp = R"(  help [COMMAND]
      Prints the usage and options of COMMAND (a command above, or a window,
      card or network-parameter command below), or without COMMAND the list
      of commands. "help reference" prints this whole text.
  --version
      Prints the version of t55ctl.
)";

// The group of an entry decides its section, its introduction, its shared options and the layout
// of its help. A new group also has to be added to Intro, SharedOptions, the list in Reference and
// the calls of Names, or its commands will be missing from some of the texts.
enum class Group { Tool, Window, Card, Net };

// A row of the help table. It stores views, so its texts must have static lifetime, as the
// literals here do. The group goes beyond sorting: it also selects between ToolTopic and
// CommandTopic in HelpText.
struct Entry {
    std::array<std::string_view, 3> names;  // the commands it documents, unused ones empty
    Group group;
    std::string_view text;
    std::string_view summary = {};  // the overview's line, for the tool's own commands; none
                                    // for send clone-em4100, which is no command of its own
};

constexpr std::array kEntries = {
    Entry{
        {"decode"}, Group::Tool, kDecode, "runs reader datagrams through the console's dispatcher"},
    Entry{{"encode"}, Group::Tool, kEncode, "prints the datagram of one console request"},
    Entry{{"send"}, Group::Tool, kSend, "sends one window command to a reader or to all"},
    Entry{{"search"}, Group::Tool, kSearch, "finds the readers on the local network"},
    Entry{{"watch"},
          Group::Tool,
          kWatch,
          "the console without its window: acknowledges and shows reports"},
    Entry{{"journal"}, Group::Tool, kJournal, "follows and queries the journal of reports"},
    Entry{{"t55x7"}, Group::Tool, kT55x7, "works out T5577 configuration and EM4100 blocks"},
    Entry{{"clone-em4100"}, Group::Tool, kCloneEm4100},
    Entry{{"beep"}, Group::Window, kBeep},
    Entry{{"relay-open", "relay-close"}, Group::Window, kRelay},
    Entry{{"text2", "text4", "text4-legacy"}, Group::Window, kText},
    Entry{{"standby2", "standby4"}, Group::Window, kStandby},
    Entry{{"read-clock"}, Group::Window, kReadClock},
    Entry{{"set-clock"}, Group::Window, kSetClock},
    Entry{{"admin-password"}, Group::Window, kAdminPassword},
    Entry{{"set-read-blocks"}, Group::Card, kSetReadBlocks},
    Entry{{"read-blocks"}, Group::Card, kReadBlocks},
    Entry{{"write-blocks"}, Group::Card, kWriteBlocks},
    Entry{{"write-config"}, Group::Card, kWriteConfig},
    Entry{{"change-card-password"}, Group::Card, kChangeCardPassword},
    Entry{{"set-net"}, Group::Net, kSetNet},
    Entry{{"set-net-old"}, Group::Net, kSetNetOld},
    Entry{{"target-range"}, Group::Net, kTargetRange},
    Entry{{"target-range-old"}, Group::Net, kTargetRangeOld},
};

// Searches all names of all entries, so that relay-close finds the row that starts with
// relay-open. The pointer refers to the constant table and stays valid for the whole run; nullptr
// means an unknown name.
const Entry* Find(std::string_view name) {
    for (const Entry& entry : kEntries) {
        // Unused name slots are empty, so without this test an empty name would match the second
        // slot of the first row and return the help of decode.
        if (!name.empty() &&
            std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end()) {
            return &entry;
        }
    }
    return nullptr;
}

// An empty view means that the group has no introduction; callers append it without a test. The
// switch has no default, which lets a compiler warn when a new group is not handled, and the
// return after it covers values outside the enum.
std::string_view Intro(Group group) {
    switch (group) {
        case Group::Tool: return {};
        case Group::Window: return kWindowIntro;
        case Group::Card: return kCardIntro;
        case Group::Net: return kNetIntro;
    }
    return {};
}

// The counterpart of Intro for the text that follows the entries. Window commands have none
// because their one shared option, --machine, is printed in front of them from
// kEveryWindowCommand.
std::string_view SharedOptions(Group group) {
    switch (group) {
        case Group::Tool:
        case Group::Window: return {};
        case Group::Card: return kCardOptions;
        case Group::Net: return kNetOptions;
    }
    return {};
}

// The names of a group's commands, as indented lines that fit 80 columns.
std::string Names(Group group) {
    std::string text;
    // Three spaces, because each name brings one more in front of it: the names start at column
    // five on every line.
    std::string line = "   ";
    for (const Entry& entry : kEntries) {
        for (const std::string_view name : entry.names) {
            // Skips the empty slots as well as other groups; an empty name would otherwise add a
            // stray space.
            if (entry.group != group || name.empty()) {
                continue;
            }
            // The 1 is the space before the name, so a line may reach 78 characters but not 79. In
            // the window group the names up to standby4 make a line of 74; read-clock would bring
            // it to 85 and opens the next line.
            if (line.size() + 1 + name.size() > 78) {
                text += line + '\n';
                line = "   ";
            }
            line += ' ';
            line += name;
        }
    }
    // The last line is still pending when the loop ends, since a line is moved to the text just
    // when the next name does not fit.
    return text + line + '\n';
}

// Builds the whole manual by groups: introduction, entries, then shared options. The table is
// scanned once per group, so a row's place in kEntries matters relative to its own group, not to
// the others.
std::string Reference() {
    std::string text = "usage: t55ctl COMMAND [OPTIONS]\n\nCommands:\n";
    for (const Group group : {Group::Tool, Group::Window, Group::Card, Group::Net}) {
        text += Intro(group);
        // Placed between the introduction and the first entry. The card section does not repeat
        // it, because in the full text a reader has already passed it.
        if (group == Group::Window) {
            text += kEveryWindowCommand;
        }
        for (const Entry& entry : kEntries) {
            if (entry.group == group) {
                text += entry.text;
            }
        }
        // Each section ends with a blank line. The texts for the guard, the card options and the
        // network options bring theirs along; the help entry does not, so one is added for the
        // tool section.
        if (group == Group::Tool) {
            text += kHelp;
            text += '\n';
        } else if (group == Group::Window) {
            text += kWriteGuard;
        }
        text += SharedOptions(group);
    }
    return text + std::string(kFooter);
}

std::string Overview() {
    std::string text = "usage: t55ctl COMMAND [OPTIONS]\n\nCommands:\n";
    for (const Entry& entry : kEntries) {
        if (entry.group == Group::Tool && !entry.summary.empty()) {
            std::string name(entry.names[0]);
            name.resize(std::max<std::size_t>(name.size() + 2, 10), ' ');
            text += "  " + name + std::string(entry.summary) + '\n';
        }
    }
    text +=
        "  help      prints one command's usage and options (t55ctl help send), or\n"
        "            every command's (t55ctl help reference)\n"
        "  --version prints the version\n"
#ifdef T55CTL_BUILD_NOTE
        T55CTL_BUILD_NOTE
#endif
        "\nWindow commands, for encode and send:\n" +
        Names(Group::Window) + "Card commands, for encode and send:\n" + Names(Group::Card) +
        "Network-parameter commands, for encode and send:\n" + Names(Group::Net) +
        "Sent only, never encoded: clone-em4100 (gives a T5577 card an EM4100 number)\n" +
        "\nt55ctl help COMMAND, or t55ctl COMMAND --help, prints the usage and options\n"
        "of one of them.\n\n";
    return text + std::string(kFooter);
}

// The help of one of the tool's own commands. CommandHelp shapes the entry's text for the program
// name, and the footer with the exit codes closes it after a blank line.
std::string ToolTopic(const Entry& entry) {
    std::string text = tools::CommandHelp("t55ctl", entry.text);
    const std::string_view name = entry.names[0];
    // The entries of encode and send refer to commands "below", but in a topic of their own the
    // sections with those commands are not printed. The lists of names stand in for them. The
    // clone is listed for send alone, since encode has no such command.
    if (name == "encode" || name == "send") {
        text += "  The window commands:\n" + Names(Group::Window) + "  The card commands:\n" +
                Names(Group::Card) + "  The network-parameter commands:\n" + Names(Group::Net) +
                (name == "send" ? "  Sent only: clone-em4100\n" : "") +
                "  t55ctl help COMMAND prints one command's options.\n";
    }
    return text + '\n' + std::string(kFooter);
}

// The help of a window, card or network command, which is always used through encode or send.
// `name` is the word the user asked for and not the entry's first name, so that help for
// relay-close shows usage lines with relay-close.
std::string CommandTopic(const Entry& entry, std::string_view name) {
    const std::string command(name);
    std::string text = "usage: t55ctl encode " + command + " [OPTIONS]\n       t55ctl send " +
                       command +
                       " [OPTIONS]\nsend takes its own options too (t55ctl help send).\n\n";
    text += Intro(entry.group);
    // Network commands are left out, because for them --machine is either an option of their own
    // with another meaning or does not exist.
    if (entry.group == Group::Window || entry.group == Group::Card) {
        text += kEveryWindowCommand;
    }
    text += entry.text;
    // The entry's text itself decides: no flag in the table says which commands carry the guard.
    // The option and its value must stay on one line with a single space between them, or the
    // explanation disappears from the topic. The other branch supplies the blank line that
    // kWriteGuard would have brought.
    if (entry.text.find("--write-guard HEX8") != std::string_view::npos) {
        text += kWriteGuard;
    } else {
        text += '\n';
    }
    text += SharedOptions(entry.group);
    return text + std::string(kFooter);
}

}  // namespace

std::optional<std::string> HelpText(const std::vector<std::string>& topic) {
    if (topic.empty() || (topic.size() == 1 && topic[0] == "help")) {
        return Overview();
    }
    if (topic.size() == 1 && topic[0] == "reference") {
        return Reference();
    }
    std::string_view name = topic[0];
    if (name == "t55x7" && topic.size() <= 3) {  // t55x7 config build: one entry for all
        return ToolTopic(*Find(name));
    }
    if (name == "journal" && topic.size() <= 2) {  // journal follow: one entry for all three
        return ToolTopic(*Find(name));
    }
    if (topic.size() == 2 && name == "send" && topic[1] == "clone-em4100") {
        return ToolTopic(*Find(topic[1]));
    }
    if (topic.size() == 2 && (name == "encode" || name == "send")) {
        name = topic[1];
        const Entry* entry = Find(name);
        if (entry == nullptr || entry->group == Group::Tool) {
            return std::nullopt;
        }
    } else if (topic.size() != 1) {
        return std::nullopt;
    }
    const Entry* entry = Find(name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return entry->group == Group::Tool ? ToolTopic(*entry) : CommandTopic(*entry, name);
}

}  // namespace t55::ctl
