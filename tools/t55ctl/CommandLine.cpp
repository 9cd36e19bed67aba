// t55ctl's commands.
#include "tools/t55ctl/CommandLine.h"

#include <ostream>
#include <string_view>

#include "core/HexText.h"
#include "protocol/Dispatch.h"
#include "protocol/EffectJson.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/Encode.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/T55x7Commands.h"
#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;

constexpr std::string_view kUsage = R"(usage: t55ctl COMMAND [OPTIONS]

Commands:
  decode [--machine TEXT] [--port N] HEX [HEX ...]
      Runs each datagram, as received by the console, through the console's own
      receive dispatcher, one console state for the whole call, and prints one
      line of JSON per datagram: {"code":"d1","effects":[...]}.
      HEX      one datagram as pairs of hexadecimal digits, either case ("" is
               an empty datagram)
      --machine TEXT  the text of the machine-number field (default 00000)
      --port N        the console's UDP port, 0 to 65535 (default 39169)
  encode REQUEST [OPTIONS]
      Prints the datagram of one console request as one line of lowercase
      hexadecimal digits, ready for "t55sim peer" or "t55ctl decode".
      REQUEST   search          cmdSearchReaders, to which every reader on
                                the network answers with its parameters (a5)
                gateway-params  cmdRequestGatewayParams, to which the
                                connected readers answer with their
                                cross-gateway parameters (a6)
                or a window command (below) with its options. encode takes
                no destination: the checks read the window's start address
                192.168.1.218.
  send COMMAND (--to A.B.C.D | --broadcast) [--port N] [--dest-port N]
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
  search [--wait SECONDS] [--gateway] [--json] [--port N]
      Finds the readers on the local network as the console's search button
      does: broadcasts cmdSearchReaders (a5) to 255.255.255.255, then lists
      every reader that reports its parameters while it waits (f1 from older
      models, f2 from cross-gateway ones, asked for or not). A reader that
      reports twice is one row, at the place of its last report. Every other
      datagram, the request's own echo included, is ignored and answered by
      nothing.
      --wait SECONDS  how long to listen after sending, 0 to 3600, fractions
                      allowed (0.5); default 2
      --gateway       also broadcast cmdRequestGatewayParams (a6)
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
  watch [--bind ADDRESS] [--port N] [--machine TEXT] [--json] [--commands]
        [--max-readers N] [--mqtt URL [--mqtt-prefix P] [--mqtt-user NAME]
        [--mqtt-password-file FILE] [--mqtt-cafile FILE] [--mqtt-commands LIST]]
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
      SIGTERM, then writes a summary on standard error and exits 0; exit 3
      when the port is taken.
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
                      standard input ends the commands, not the watch.
      --mqtt URL      also publish every event's JSON object to an MQTT broker
                      (mqtt://HOST[:PORT], mqtts://HOST[:PORT] for TLS), QoS 1,
                      on PREFIX/READER/KIND, and a retained status
                      PREFIX/_watch/HOST ("online", "offline" when the watch
                      goes). While the broker is away the readers are still
                      acknowledged and the events wait, in order, in a queue of
                      100000 (the oldest dropped). Exit 3 when the broker
                      cannot be reached or refuses the connection at start.
      --mqtt-prefix P the topics' first level (default t55)
      --mqtt-user NAME, --mqtt-password-file FILE
                      the broker's credentials (the file's first line)
      --mqtt-cafile FILE  the CA file for mqtts://
      --mqtt-commands LIST  the commands taken from PREFIX/READER/cmd/COMMAND
                      (a JSON body as on standard input, the result published
                      to .../result): names joined by commas, or all; none by
                      default. The network-parameter, password and card-write
                      commands only when named one by one.
  t55x7 config decode HEX8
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
  send clone-em4100 --to A.B.C.D --card ID [--decimal] [--version-byte HH]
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
  help    prints this text

Window commands, for encode and send. Each runs the window's checks in the
window's order and refuses what the window refuses, with the window's message
followed by the option that gave the refused text, as in 机号不能为空
(--machine); exit 1, nothing sent. A TEXT is what an operator types into the
window's field, as typed; each default is the field's text when the window
opens.
  Every window command takes:
      --machine TEXT  the machine-number field (default 00000)
  beep [--sound N]
      cmdBeep (96, 4 bytes) sounds the buzzer.
      --sound N       the position in the sound list, 0 to 11 (0 one short
                      beep ... 11 two long and three short), or -1 for no
                      selected entry (sent as ff); default 0
  relay-open [--relay N] [--time TEXT]
  relay-close [--relay N] [--time TEXT]
      cmdRelay (78, 6 bytes) opens or closes relays; the time is checked
      first, then the machine number.
      --relay N       the position in the relay list: 0 all relays, 1 to 8
                      that relay, -1 no selected entry (all relays);
                      default 1
      --time TEXT     in units of 20 ms, 65535 for ever (default 300)
  text2 [--text TEXT] [--sound N | --no-sound]
  text4 [--text TEXT] [--sound N | --no-sound]
  text4-legacy [--text TEXT] [--sound N | --no-sound]
      Shows a text on a two-line display (cmdShowText2, 5a, 39 bytes), on a
      four-line one (cmdShowText4, 5a, 77 bytes) or on a four-line one of
      before 2013 (cmdShowText4Legacy, 4b, 77 bytes). The text goes in GBK,
      filled with spaces or cut to 34 or 72 bytes, also inside a Chinese
      character.
      --text TEXT     default: the window's seventeen Chinese characters
      --sound N       the sound played with it, as for beep (default 0)
      --no-sound      no sound (ff), as with the window's sound box not
                      ticked
  standby2 [--power-on TEXT] [--standby TEXT] [--write-guard HEX8]
  standby4 [--power-on TEXT] [--standby TEXT] [--write-guard HEX8]
      cmdSetStandbyTexts (1e) stores the texts that a two-line (76 bytes) or
      four-line (116 bytes) display shows at power-on and while it waits for
      a card.
      --power-on TEXT 34 or 72 bytes (default 欢迎使用以太网IC读卡器)
      --standby TEXT  34 or 36 bytes (default 请刷卡...... for standby2; for
                      standby4 the window's two halves of 18 bytes)
  read-clock
      cmdReadClock (d2, 3 bytes) asks for the reader's clock.
  set-clock [--year T] [--month T] [--day T] [--hour T] [--minute T]
       [--second T] [--write-guard HEX8]
      cmdSetClock (c3, 14 bytes) sets the reader's clock. Each T is an
      integer text (default 00) sent as its low eight bits, with no range
      test; a T that is no integer is refused.
  admin-password [--password TEXT] [--write-guard HEX8]
      cmdSetAdminPassword (0f, 11 bytes) changes the reader's administrator
      password: characters 1-2, 3-4 and 5-6 each read as two hexadecimal
      digits; fewer than six characters are refused. Default: the settings
      file's AdminPassword.
  --write-guard HEX8
      The four WriteGuard bytes that standby2, standby4, set-clock,
      admin-password, set-read-blocks, write-blocks, write-config,
      change-card-password, set-net and target-range carry, as 8
      hexadecimal digits, first byte first. Without it they come from the
      settings file $XDG_CONFIG_HOME/t55console/t55console.ini (else
      ~/.config/t55console/t55console.ini), which is created with the
      defaults and mode 0600 when missing. The other commands never read it.

Card commands, for encode and send: the card panel of the window, which works
on a T5557, T5567 or T5577 card lying in the reader's field. Card memory is
4-byte blocks: page 0 holds blocks 0 to 7 (0 the configuration, 7 the card
password), page 1 blocks 1 to 4, fixed at the factory (1 and 2 on a T5557).
Apart from set-read-blocks the window converts the machine number and the
four parts of --to without checking them: a text that is no integer, or a part
outside 0 to 255 (which would reach another host), ends the command (exit 1,
nothing sent); the machine number is sent as its low bits (70000 as 4464, 70
11).
  set-read-blocks [--use-password] [--password HEX] [--page0 LIST]
       [--page1 LIST] [--write-guard HEX8]
      cmdSetReadBlocks (4a, 14 bytes) sets which blocks the reader reads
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
  read-blocks [--card HEX] [--password HEX] [--page0 LIST] [--page1 LIST]
      cmdReadBlocks (21, 6 to 16 bytes) reads the chosen blocks of the card,
      block 7 included; one block of either page at least.
  write-blocks [--card HEX] [--password HEX] [--page0 LIST] [--data HEX]
       [--write-guard HEX8]
      cmdWriteBlocks (22, 14 to 44 bytes) writes page-0 blocks: 1 to 6, and
      7 only without --password; block 0 is dropped (write-config writes
      it). One block must be left.
      --page0 LIST    the blocks to write
      --data HEX      the data, 8 digits a block, the lowest block first;
                      digits beyond are ignored, fewer are refused. Default:
                      the window's 96 sample digits (1234567890123456 six
                      times)
  write-config [--card HEX] [--password HEX] [--config HEX]
       [--initial-password HEX] [--write-guard HEX8]
      cmdWriteConfigBlock (20, 12 to 26 bytes) writes the configuration
      block, page 0 block 0.
      --config HEX    the new block 0, 8 digits (default 000880E8)
      --initial-password HEX
                      also store this as the card password; its first byte
                      must be even (the advice as for set-read-blocks)
  change-card-password [--card HEX] [--old HEX] [--new HEX]
       [--write-guard HEX8]
      cmdChangeCardPassword (23, 16 or 22 bytes) replaces the card
      password. Each needs 8 characters at least, and the new one's first
      byte must be even (the advice as for set-read-blocks). Default for
      both: the settings file's CardPassword. Takes no --password.
  The card commands' options:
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

Network-parameter commands, for encode and send: the dialogs that change the
network settings of readers. send sends them once to 255.255.255.255 whatever
it is asked (a route for it is needed): set-net and set-net-old name their
reader by its factory serial, target-range and target-range-old every reader
of the model whose machine number lies in the range; no reader answers them.
The options fill the dialog's boxes and the dialog's checks run in its order,
refusing what it refuses with its message and the option (an address or MAC
part counted from 1), as in 输入不能大于255 (--mask, part 3); exit 1, nothing
sent. Every option shown without brackets must be given (exit 2).
  set-net --machine TEXT --ip A.B.C.D --mask A.B.C.D --host A.B.C.D
       [--host-mac MAC] --gateway A.B.C.D [--gateway-mac MAC] [--port TEXT]
       --serial SERIAL [--beep] [--dhcp] [--resend N] [--card-leave]
       [--write-guard HEX8]
      cmdSetNetParams (f9, 42 bytes) rewrites every setting of one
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
  set-net-old --machine TEXT --ip A.B.C.D --mask A.B.C.D --host A.B.C.D
       --serial SERIAL [--beep]
      cmdSetNetParamsOld (f0, 20 bytes) does the same for one old-model
      reader, which has no gateway; no WriteGuard. The first part of --ip
      must be 1 to 223, with no exception for 255.255.255.255. The reader's
      port is not sent. The beep is off without --beep (the dialog's box
      starts ticked).
  target-range (--all | --first TEXT --last TEXT) --host A.B.C.D
       [--host-mac MAC] [--write-guard HEX8]
      cmdSetTargetHostRange (e8, 24 bytes) sets the target host of every
      cross-gateway reader in the range, as the dialog of the window's
      批量设置读卡器目标主机IP地址(跨网关机型) button does.
  target-range-old (--all | --first TEXT --last TEXT) --host A.B.C.D
      cmdSetTargetHostRangeOld (e1, 13 bytes) does the same for old-model
      readers (the 批量设置读卡器目标主机IP地址(旧版机型) button); no
      WriteGuard.
  The network-parameter commands' options:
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

Options without a value: --gateway, --json, --broadcast, --no-sound,
--use-password, --beep, --dhcp, --card-leave and --all. Every other option
also takes the --name=value form; a value may begin with "-". An option may
be given once.
Exit codes: 0 done, 1 refused by the window's checks or a text that does not
convert (its message on standard error, nothing sent), 2 usage error (also a
settings file that cannot be read or created), 3 network failure (search,
send: the port is taken, the socket cannot be opened, or a datagram cannot be
sent), 4 a clone step failed or went unanswered (send clone-em4100).
)";

int Decode(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs parsed = ParseArgs(args, 1, {"machine", "port"});
    protocol::DecodeInputs inputs;
    if (auto machine = parsed.Option("machine")) {
        inputs.machineText = std::move(*machine);
    }
    if (const auto port = parsed.Option("port")) {
        inputs.udpPort = ParseU16Option("port", *port);
    }
    if (parsed.positional.empty()) {
        throw UsageError{"decode needs at least one datagram (HEX)"};
    }
    // Every argument is checked before anything is decoded, so a usage error prints nothing.
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        auto bytes = core::ParseHexPairs(parsed.positional[i]);
        if (!bytes) {
            throw UsageError{
                "datagram " + std::to_string(i + 1) +
                " is not pairs of hexadecimal digits: " + Quoted(parsed.positional[i])};
        }
        datagrams.push_back(std::move(*bytes));
    }
    protocol::ConsoleState state;
    for (const auto& datagram : datagrams) {
        out << DispatchedToLine(protocol::DispatchDatagram(datagram, state, inputs)) << '\n';
    }
    out.flush();
    return kExitOk;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const WatchCommand& watch) {
    // The commands that report on standard error besides their usage errors.
    const auto withErrors = [&err](auto command) {
        return [&err, command](const std::vector<std::string>& words, std::ostream& output) {
            return command(words, output, err);
        };
    };
    return RunCommands(
        "t55ctl", kUsage,
        {{"decode", Decode},
         {"encode", withErrors(Encode)},
         {"search", withErrors(Search)},
         {"send", withErrors(Send)},
         {"t55x7", withErrors(T55x7)},
         {"watch",
          [&err, &watch](const std::vector<std::string>& words, std::ostream& output) {
              if (!watch) {
                  err << "t55ctl: watch is not built in: this t55ctl was built "
                         "without Qt (T55_WITH_QT=OFF)\n";
                  return kExitUsage;
              }
              return watch(words, output, err);
          }}},
        args, out, err);
}

}  // namespace t55::ctl
