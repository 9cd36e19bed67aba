// The texts t55sim help prints: a list of the commands, each command's usage and options, and
// the site's full reference (every command the readers take and every line the site writes),
// which the manual page is made from. They are the tool's documentation: the README and the
// tests quote them, so a change here is a change of the command-line contract.
#include "tools/t55sim/Usage.h"

#include <string_view>

#include "tools/common/HelpEntry.h"

namespace t55::simtool {
namespace {

constexpr std::string_view kHeader = R"(usage: t55sim COMMAND [OPTIONS]

Commands:
)";

constexpr std::string_view kReport = R"(  report KIND [OPTIONS]
      Prints the datagram a reader would send as one line of lowercase
      hexadecimal digits, ready for "t55ctl decode".
      KIND      swipe    a card was presented      codes c1, d1 (default), d4
                keypad   keys were pressed         codes c2 (default), d2
                query    answer to a host's query  codes ce (default), de
                leave    a card left the field     codes cf (default), df
      --code HEX2       the report's code, two hexadecimal digits, one of KIND's
      --reader A.B.C.D  the reader's own address, dotted decimal
                        (default 192.168.1.218)
      --machine N       the reader's machine number, 0 to 65535 (default 1)
      --seq N           the packet sequence number, 0 to 65535 (default 1)
      --card HEX        swipe: the card number as the console shows it, 1 to 8
                        hexadecimal digits, most significant first (0B5F2E9C);
                        required
                        query, leave: the card bytes as pairs of hexadecimal
                        digits in the order sent, at most 255 ("" is a card of
                        no bytes); required for leave, and a query without it
                        answers that there is no card
      --keys TEXT       keypad: each byte of TEXT is one key ("12#")
      --keys-hex HEX    keypad: the key bytes as pairs (313223)
                        keypad takes exactly one of --keys and --keys-hex,
                        at most 255 keys ("" is no key)
)";

constexpr std::string_view kPeer =
    R"(  peer [--bind ADDR] [--port N] [--to ADDR] [--to-port N] [--from ADDR]
       [--linger MS] [HEX ...]
      Plays the readers on one UDP socket: sends datagrams given as
      hexadecimal text and prints every datagram that reaches the socket.
      --bind ADDR       the local address to bind (default 0.0.0.0; a socket
                        bound to a unicast address receives no broadcasts)
      --port N          the local port (default 39169; 0 lets the system choose)
                        The socket does not share its port: while another
                        program holds it, peer fails with exit code 1.
      --to ADDR         where datagrams go by default (default 255.255.255.255)
      --to-port N       their port, 1 to 65535 (default 39169)
      --from ADDR       their source address by default, any of this host's
                        (default: the system's choice); the source port is
                        always the bound port
      --linger MS       how long to go on receiving once standard input has
                        ended and everything is sent (default 1000; -1 until
                        stopped by SIGTERM or SIGINT, which also end it at any
                        time with exit code 0)
      HEX               a datagram as pairs of hexadecimal digits, sent first
      Then each line of standard input, as soon as it is read, is one
      datagram:   [from=ADDR] [to=ADDR[:PORT]] HEX
      Blank lines are skipped; receiving goes on while input is read.
      Standard output gets one JSON line per event, flushed at once:
        {"listening":{"address":"0.0.0.0","port":39169,"rcvbuf":N}}
            first, once the socket is bound; N is the usable receive
            buffer granted (4 MiB is asked for)
        {"from":"10.1.2.1","port":39169,"to":"10.1.2.7","hex":"69c0a8..."}
            a datagram received; "to" is the address it was sent to, so
            a broadcast shows as one
        {"error":"line 3: ..."}
            a line that was refused or a datagram that could not be sent;
            peer goes on with the next
)";

constexpr std::string_view kReplay =
    R"(  replay FILE.pcap [--speed X] [--port N] [--to A.B.C.D] [--linger MS]
      Sends the readers' datagrams of a capture again, as they were captured,
      to a console: each from its captured source address and port where this
      host has that address (one socket each; another port when the captured
      one is taken), the others from one socket of the system's choice of
      address, at --port when it is free. The file is pcap or pcapng (read
      whole before anything is sent), of Ethernet, Linux cooked (SLL, SLL2),
      raw IP or loopback frames; UDP over IPv4 only.
      A reader's datagram is one from --port that the console did not send:
      a source that sent any code only the console sends (a5, a6, 69, 96,
      78, 5a, 1e, 0f, f9, f0, e8, e1...) is the console's, and so are its
      datagrams of the codes both sides use (20-23, 4a, 4b, c3, d2); a code
      only readers send (d1, c1, f2, f8...) is a reader's from any source.
      --speed X         the captured spacing is divided by X, a decimal number
                        (default 1; 2 twice as fast; 0 as fast as possible);
                        a pause of more than a day counts as a day
      --port N          the readers' port, 0 to 65535 (default 39169)
      --to A.B.C.D      sends everything there instead of to the captured
                        destination, at the captured port
      --linger MS       how long to wait for acknowledgements after the last
                        datagram (default 1000)
      Standard output gets one JSON line per event:
        {"replay":{"file":"site.pcap","datagrams":N,"sockets":[{"address":
         "10.55.0.7","port":39169}, ...]}}
            first, once the sockets are open
        {"packet":12,"from":"10.55.0.7","port":39169,"via":"10.55.0.7:39169",
         "to":"10.55.0.1","to-port":39169,"hex":"d1...","sent":true}
            a datagram sent: its packet number in the file, its captured
            source, the socket that sent it and where it went; a failed send
            has "sent":false and "error", one after a pause of more than a
            day in the capture "gap-capped":true
        {"acknowledged":"d1","packet":12,"from":"10.55.0.1","port":39169}
            an acknowledgement (69 and bytes 1-8 of a swipe, keypad entry, card
            leave, blocks report or clock answer sent), counted once per
            report: a repeat of a report is the same report
        {"summary":{"packets":N,"datagrams":N,"sent":N,"failed":N,
         "incomplete":N,"reports":N,"acknowledged":N,"stopped":false}}
            last: the file's packets, its readers' datagrams, those sent and
            failed, the UDP packets of the port left out because the capture
            holds only part of them (cut short, or a fragment; each is told on
            standard error), the reports that take an acknowledgement and how
            many got one; "stopped" when SIGTERM or SIGINT ended the replay
            early
)";

constexpr std::string_view kSiteUsage =
    R"(  site [--bind ADDR] [--port N] [--readers N] [--model M] [--first-ip ADDR]
       [--cards TYPE] [--reader DEFINITION ...] [--answer-to WHERE] [--power-up]
       [--to ADDR] [--to-port N] [--swipe-rate R] [--dwell MS]
       [--keypad-every N] [--seed N] [--linger MS] [--write-guard HEX8]
       [--frozen-clock] [--state-at-exit]
)";

constexpr std::string_view kSite =
    R"(      (Options given without a command run site: t55sim --readers 50.)
      Plays a network of readers on one UDP socket: they answer searches, act
      on the console's commands, swipe cards and take keypad entries on their
      own or when an input line says so, and count the console's
      acknowledgements.
    Readers:
      --readers N       N generated readers, machine numbers 1 to N
      --model M         all generated readers of model M: old or gateway
      --first-ip ADDR   the first generated address (default 10.55.0.7)
      --cards TYPE      a card of TYPE (t5557, t5567 or t5577) in the field of
                        every generated reader
      --reader DEFINITION
                        one reader more, key=value items joined by ",":
                        ip=, machine=, serial= (required), model=, mask=,
                        host=, display=2|4, card=t5557|t5567|t5577 with
                        card-page1=, card-config=, card-password=,
                        card-data=, card-locked=, and for the gateway model
                        port=, gateway=, gateway-mac=, host-mac=, flags=,
                        params=
    Where answers and reports go:
      --answer-to WHERE broadcast (default) or source: where the answers to a
                        request go
      --power-up        every reader first sends its own report once
      --to ADDR         where unasked reports go (default: each reader's
                        target host)
      --to-port N       their port (default 39169)
    Activity:
      --swipe-rate R    automatic events a second over the site (default 0)
      --dwell MS        how long a swiped card stays (default 3000)
      --keypad-every N  one automatic event in N is a keypad entry (default 4)
      --seed N          the seed of the automatic events (default 1)
    The site:
      --bind ADDR       the local address (default 0.0.0.0)
      --port N          the local port (default 39169)
      --linger MS       ends the site after MS milliseconds without a request
                        or an input line (default -1: until SIGTERM or SIGINT)
      --write-guard HEX8
                        the readers' write guard (default: the settings
                        file's WriteGuard)
      --frozen-clock    the readers' clocks stand still (for tests)
      --state-at-exit   prints every reader's state line before ending (also
                        at any time on SIGUSR1)
    Input lines, one a line of standard input:
      card MACHINE put TYPE [ITEM=VALUE ...]     card MACHINE take
      swipe MACHINE CARD                         keys MACHINE TEXT
      report MACHINE blocks                      report MACHINE sectors ...
      report MACHINE area-read ...               report MACHINE area-update ...
    Output, one JSON line per event: "listening", "power-up", a datagram
      received ("from") and what each reader did with it ("command"),
      "state", input "line"s, the reports sent ("report"), "acknowledged"
      and "error".

  Every command the readers take, every line written and the readers'
  activity in full: t55sim help site-reference (the manual page t55sim(1)).
)";

constexpr std::string_view kSiteReference =
    R"(      (Options given without a command run site: t55sim --readers 50.)
      Plays a network of readers on one UDP socket, answering searches,
      acting on the console's commands, and swiping cards and taking keypad
      entries on their own (--swipe-rate) or when an input line says so,
      as readers in use do. For searches each reader looks at
      byte 0 of every datagram that reaches the socket, whatever its length
      and address: a5 (search) makes every reader send its own report (f1
      from an old model, f2 from a cross-gateway model); a6 makes every
      cross-gateway reader send f2 while old models stay silent; no other
      datagram, an empty one included, is answered as a search. All answers
      to one request go out back to back, in the order of the readers.
      Commands reach a reader when sent to its own address, to
      255.255.255.255 or to the broadcast address of its subnet; bytes 1 and
      2 (the machine number, low byte first) must then be the reader's
      machine number or 0 (every reader), except for f9, f0, e8 and e1
      below. A reader acts on:
        96  beep: byte 3 the sound number, played and logged (ff: none)
        78  relay: byte 3 f0 / e0 opens / closes every relay, f1-f8 / e1-e8
            one relay; bytes 4-5 the time in units of 20 ms (65535: open for
            good), kept as given: a relay does not close itself again
        5a  display text: from 77 bytes on the four-line layout (72 bytes
            of text), from 39 bytes the two-line one (34 bytes); byte 3 the
            sound played with it (ff: none)
        4b  display text in the four-line layout
        1e  power-on and standby texts: byte 3 00 the two-line layout (76
            bytes), 01 the four-line one (116 bytes); ends with the guard
        c3  set the clock, 14 bytes: second, minute, hour, day, month, year,
            the exclusive-or check byte, the guard; it must be a real date
            and time of 2000 to 2099, and the clock runs on from it (before
            any setting a reader's clock shows the host's local time)
        0f  administrator password, 11 bytes: three packed bytes, the check
            byte, the guard
        d2  read the clock: answered with the clock report f8, 16 bytes: the
            reader's address, machine number and a sequence number that
            rises with each report it sends, then second, minute, hour, day,
            month, weekday (1 Monday to 7 Sunday) and year (two digits), all
            plain numbers; it goes where the search answers go (--answer-to)
        4a  set the card block numbers and password, 14 bytes: byte 3 bit 1
            (02) reads with the password, bytes 4-7 the password, byte 8
            the page-0 blocks (bit n: block n), byte 9 the page-1 blocks
            (bits 1-4), the guard; kept as the reader's read setting and
            answered with 4a, 8 bytes: address, machine number, status 0
        20, 21, 22, 23
            write the card's configuration block, read card blocks, write
            card blocks, change the card password: byte 3 holds the options
            (01 a card number follows, 02 the card's password follows (not
            23), 08 an initial password follows the configuration (20
            only)); 20, 22 and 23 end with the guard.
            They act on the card in the reader's field (--reader card=...,
            or a card line of standard input) and are answered with a
            result of the same code, where the search answers go: address,
            machine number, status, the card's divider ratio, the byte
            count, the card number (zeros when no card answered) and, for
            21 with status 0, the blocks read. The status is
              0  done
              1  a block to write is locked (20, 22, 23)
              2  the command carries a password but the card's password
                 mode is off (10 in block 0's last byte)
              3  the card is in password mode and the command carries none
              4  no card in the field, the command is restricted to
                 another card number, or the password is wrong
            and nothing is written unless it is 0. Then
              20 writes block 0, and block 7 with an initial password
              21 returns the selected page-0 blocks, then the page-1
                 blocks, ascending, 4 bytes each (page-1 blocks the card
                 type lacks are left out); the byte count is 6 + 4 x blocks
              22 writes the selected page-0 blocks 1-7, 4 bytes each,
                 lowest first (data for block 0 is passed over; page 1
                 never changes)
              23 checks the old password against block 7 and writes the
                 new one there; it needs a card in password mode: without
                 one the status is 2 and nothing changes
            The divider ratio comes from configuration bits 12-14, the
            value (block 0 >> 18) & 7: 8, 16, 32, 40, 50, 64, 100 or 128
            (000880e8 gives 32).
        f9  network settings of one cross-gateway reader, 42 bytes: its
            address, mask, target host, host MAC, gateway, gateway MAC
            (first byte first), machine number and port (low byte first),
            the factory serial at bytes 33-36, the settings byte 37 (bit 0
            beep, 1 host MAC automatic, 2 gateway MAC automatic, 3 DHCP, 4
            card-leave report, 5-7 resend index), the guard
        f0  network settings of one old-model reader, 20 bytes: address,
            mask, target host, machine number, the factory serial at bytes
            15-18, byte 19 the beep (not 0: on); no guard
        e8  the target host of every cross-gateway reader whose machine
            number lies from bytes 1-2 to bytes 3-4 (low byte first; a
            first above the last names none), 24 bytes: the host address
            at bytes 5-8 and again at 9-12, the host MAC, byte 19 its
            automatic flag (not 0: on), the guard
        e1  the same for old-model readers, 13 bytes, no guard
            These four carry no machine number at bytes 1-2: f9 and f0 are
            taken by the reader whose factory serial they carry (the other
            readers say nothing), e8 and e1 by every reader in the range.
            Old models know only f0 and e1, cross-gateway models only f9
            and e8. The reader's next search answer shows what it took (f2
            byte 34 bit 0 beep, 1 DHCP, 2 card-leave report, 3-5 resend
            index; byte 33 bit 0 host MAC automatic, 1 gateway MAC
            automatic); MACs are kept as sent, all ff in automatic mode.
            Commands then reach it at its new address and machine number,
            and its reports go to its target host (see --to).
            The site keeps its one socket: a new port only shows in f2, and
            a reader given DHCP keeps the address it was sent.
      A reader refuses, and says why, a command shorter than its layout, a
      four-line layout on a two-line display (a two-line text fits a
      four-line display and is shown there), a layout byte or relay action it
      does not know, a write guard or check byte that is not right, a time
      that cannot be, and an e8 or e1 whose host address is not repeated.
      Bytes after a command's layout are not looked at.
      Each reader's datagrams leave from the reader's own address when that
      is an address of this host (readers given the addresses of a test
      network), so that a capture shows one source per reader; the others,
      and all of them when --bind names one address, leave from the
      socket's address. The source port is always the socket's.
      --bind ADDR       the local address to bind (default 0.0.0.0; a socket
                        bound to a unicast address receives no broadcasts)
      --port N          the local port (default 39169; 0 lets the system choose)
                        The socket does not share its port: while another
                        program holds it, site fails with exit code 1.
      --readers N       N generated readers, 0 to 65535: machine numbers 1 to
                        N, distinct serials, addresses from --first-ip on
                        (skipping last octets 0 and 255, the host and the
                        gateway), mask 255.255.0.0, target host x.y.0.1 and
                        gateway x.y.255.254 of --first-ip's x.y.0.0/16; every
                        third reader is an old model, the others cross-gateway;
                        every second reader (machine numbers 2, 4, ...) has a
                        four-line display and the card-leave report on, the
                        others a two-line display and no card leave; the
                        resend index runs 0, 1, 2, 3, 4 over machine numbers
                        1 to 5 and again from 6; the automatic search flags
                        run 0, 1, 2, 3 from machine number 1 on
      --model M         all generated readers of model M: old or gateway
      --first-ip ADDR   the first generated address (default 10.55.0.7)
      --cards TYPE      every generated reader holds a card of TYPE (t5557,
                        t5567 or t5577) in its field, made as for card=TYPE
                        of --reader: its number comes from the reader's serial
      --reader DEFINITION
                        one reader more, ahead of the generated ones; may be
                        given any number of times. DEFINITION is key=value
                        items joined by ",", for example
                        ip=10.55.0.7,machine=1,serial=1-2-3-4,model=old
                          ip=A.B.C.D, machine=N, serial=A-B-C-D   required
                          model=old|gateway  (default gateway)
                          mask=A.B.C.D       (default 255.255.255.0)
                          host=A.B.C.D       the target host (default the
                                             first host of the subnet)
                          display=2|4        a two-line (default) or
                                             four-line text display
                          card=t5557|t5567|t5577
                                             a card in the reader's field
                                             (default none), with
                          card-page1=HEX     page 1, 8 digits a block: 16
                                             for t5557 (blocks 1-2), 32 for
                                             the others (blocks 1-4);
                                             default 00148040, then the
                                             reader's serial, then zeros.
                                             The card number is the last 2
                                             bytes of block 1 and block 2.
                          card-config=HEX8   block 0 (default 000880e8)
                          card-password=HEX8 block 7 (default 00000000)
                          card-data=HEX48    blocks 1-6 (default zeros)
                          card-locked=N+N... page-0 blocks 0-7 that cannot
                                             be written (default none)
                        and for the gateway model only:
                          port=N             (default 39169)
                          gateway=A.B.C.D    (default the last host of the
                                             subnet)
                          gateway-mac=HH-HH-HH-HH-HH-HH, host-mac=HH-...
                                             ":" may separate instead of "-"
                                             (default 02-00 followed by the
                                             gateway's or host's address)
                          flags=N            the automatic search flags,
                                             0 to 255 (default 3)
                          params=N           the parameter bits, 0 to 255
                                             (default 1): bit 0 beep, 1
                                             DHCP, 2 card-leave report,
                                             3-5 resend index (see
                                             Activity below); 13 is beep,
                                             card leave and a repeat every
                                             second
                        A site needs at least one reader.
      --answer-to WHERE broadcast: to 255.255.255.255 at the request's source
                        port, so that readers whose own settings do not fit
                        the network still reach the console (default);
                        source: to the request's source address and port
      --power-up        every reader first sends its own report once, unasked,
                        as on being switched on
      --to ADDR         where every unasked report goes: the power-up reports,
                        the automatic swipes, keypad entries, repeats and
                        card leaves, and the reports of input lines. Without
                        --to each reader sends to its own target host (host=
                        of --reader, x.y.0.1 for generated readers); with it
                        all readers send to ADDR until f9, f0, e8 or e1
                        gives a reader a target host, and that reader sends
                        to its target host from then on. Always at --to-port
      --to-port N       their port, 1 to 65535 (default 39169)
      --swipe-rate R    automatic events per second over the whole site, 0 to
                        10000, a decimal number such as 12 or 0.5 (no sign or
                        exponent; default 0: none); see Activity below
      --dwell MS        how long a swiped card stays in the reader's field,
                        0 to 600000 milliseconds (default 3000)
      --keypad-every N  one automatic event in N is a keypad entry, the others
                        swipes, 0 to 1000 (default 4; 0: swipes only)
      --seed N          the seed of the automatic events, 0 to 4294967295
                        (default 1): the same seed and options give the same
                        readers, cards and keys in the same order
      --linger MS       ends the site once MS milliseconds pass without a
                        request or an input line, counted from the start and
                        from each of them (default -1: until stopped by
                        SIGTERM or SIGINT, which end it at any time with
                        exit code 0)
      --write-guard HEX8
                        the four bytes that close 1e, c3, 0f, 4a, 20, 22,
                        23, f9 and e8, as 8 hexadecimal digits, first byte
                        first
                        (default: the WriteGuard of the settings file
                        t55console/t55console.ini in the user's configuration
                        folder, $XDG_CONFIG_HOME or ~/.config, created with
                        the defaults when missing)
      --frozen-clock    the readers' time stands still at the site's start:
                        a clock keeps the time it was set to (for tests)
      --state-at-exit   prints every reader's state line before ending
      SIGUSR1 prints every reader's state line at any time.
      Activity: with --swipe-rate R, R events a second happen over the whole
      site, evenly spaced (the first 1/R seconds after the start), each at
      a reader chosen at random among those without a swiped card in their
      field; when every reader holds one, the event is left out. One event
      in --keypad-every is a keypad entry of four to six digits and "#"
      (c2 from an old model, d2 from a cross-gateway one), the others swipe
      a card (c1, d1) drawn from a set of 16 numbers, so the same cards come
      back. A swiped card stays --dwell milliseconds. While it stays, a
      cross-gateway reader sends the very same swipe report again as its
      resend index (parameter bits 3-5) says: 0 never, 1 every second, 2
      every 2 seconds, 3 every 5, 4 every 10, 5 to 7 never; the first
      repeat comes one interval after the swipe, and none at or after the
      card leaves. When the card leaves, a cross-gateway reader whose
      card-leave setting is on (parameter bit 2) sends the card leave df
      with the card number's four bytes, low byte first. Old models neither
      repeat nor send a card leave. Each report takes the reader's next
      sequence number (a repeat keeps its own). A site held up for more
      than a second (a long burst, a stopped process) leaves out the events
      and repeats it missed instead of sending them all at once.
      Acknowledgements: the console answers swipes, keypad entries, card
      leaves, blocks reports (d5) and clock answers (f8) with 69, 9 bytes:
      69 then bytes 1-8 of the report (the reader's address, machine
      number and sequence number). A reader that the datagram reaches (own
      address, 255.255.255.255 or its subnet's broadcast) counts it when
      it matches one of the latest 16 such reports it sent, once per
      report: a repeat is the same report, and a second 69 for it is not
      counted. Anything else beginning with 69 is passed over.
      Each line of standard input, as soon as it is read, acts on every
      reader of machine number MACHINE (a line that names none is an
      error). Words are separated by spaces, numbers are decimal, 0 to 255
      (MACHINE 0 to 65535); blank lines are skipped, and the end of input
      does not end the site (started in the background of a terminal, give
      it </dev/null: reading the terminal would stop it).
        card MACHINE put TYPE [ITEM=VALUE ...]
            places a card of TYPE (t5557, t5567, t5577) in the field,
            instead of any there; the ITEMs are the card- keys of --reader
            without "card-": page1=HEX, config=HEX8, password=HEX8,
            data=HEX48, locked=N+N...
        card MACHINE take
            takes the card out of the field
        swipe MACHINE CARD
            a card swiped at the reader now: CARD is the number as the
            console shows it, 1 to 8 hexadecimal digits, most significant
            first (0B5F2E9C goes out as 9c2e5f0b). The report (c1, d1) goes
            out at once; the card stays, repeats and leaves as an automatic
            swipe's does. A reader still holding a swiped card lets that
            one leave first, with its card leave. The card for the card
            commands (card MACHINE put) is not touched.
        swipe MACHINE field
            the card put in the field (card MACHINE put) swiped now, with
            the number the reader reads from it: a t5577 whose block 0 is
            Manchester, RF/64, blocks 1-2 (as 00148040) and whose blocks 1 and
            2 hold an EM4100 frame gives the frame's 32-bit id, any other
            card the last 4 bytes of its page 1. A t5577 whose block 0
            sends no block (maximum block 0) or names a reserved
            modulation is not seen: no report, an error line instead, and
            the card commands get the no-card answer
        keys MACHINE TEXT
            keys pressed at the reader: c2 or d2 with each character of
            TEXT as one key, 1 to 255 of them ("1234#")
        report MACHINE blocks
            d5, the blocks of the card in the field (the reader needs one):
            flags (bit n page-0 block n, bit 8+n page-1 block n), the
            divider ratio, the card number, then the blocks. They are the
            blocks of the reader's 4a setting, or page-1 blocks 1 and 2
            without one; a card in password mode gives its page-0 blocks
            only when the setting reads with the card's password. A t5577
            the reader cannot read (see swipe MACHINE field) gives an error
            line instead
        report MACHINE sectors TOTAL FIRST COUNT [HEX]
            c3, a fragment of sector data: total, first index and count of
            sectors, the card serial (the card number's last 4 bytes, so
            the console shows its last 8 digits; zeros without a card),
            then HEX as given, or COUNT sectors of 48 bytes that each hold
            their own sector number
        report MACHINE area-read AREA RESULT [HEX48]
            c5, one area read: its number, the result code (0 success, 12
            wrong old password, others an error code) and 48 data bytes
            (default zeros), with the card serial as above
        report MACHINE area-update password|data AREA RESULT
            cd, kind 3a (password changed) or 3d (data written), with the
            card serial, area number and result code
        The reports go where the reader's other reports go (see --to);
        d1, d2, df, d5 and c3 carry the reader's next sequence number.
      A send that the system cannot take at once (a full socket or device
      queue) is retried; what is still not sent after 2 seconds without
      progress is reported as an error.
      Standard output gets one JSON line per event, flushed at once:
        {"listening":{"address":"0.0.0.0","port":39169,"rcvbuf":N}}
            first, once the socket is bound (4 MiB is asked for)
        {"power-up":{"to":"10.55.0.1","port":39169,"sent":N}}
            with --power-up, once the reports are out; "to" is
            "target hosts" when the readers sent to different addresses
        {"from":"10.55.0.1","port":39169,"to":"255.255.255.255","hex":"a5","answers":N}
            a datagram received, once its N answers (search answers, clock
            reports and card results) are sent; what the site itself sent
            and hears back is not shown
        {"reader":"001-002-003-004","machine":1,"command":"beep","buzzer":BUZZER}
            then one line per reader that acted on the datagram or refused
            it, in the order of the readers. "command" is the kind name
            t55ctl watch and decode give its code: beep, relay, show-text
            (5a), show-text-legacy (4b), set-standby-texts, set-clock,
            set-admin-password, read-clock, set-read-blocks (4a),
            write-config-block (20), read-blocks (21), write-blocks (22) or
            change-card-password (23); what it changed follows:
              beep              "buzzer":BUZZER
              relay             "relays":[RELAY, ...], the relays it switched
              show-text, show-text-legacy
                                "display":DISPLAY, and "buzzer":BUZZER when
                                the text played a sound
              set-standby-texts "standby":STANDBY
              set-clock         "clock":CLOCK
              set-admin-password
                                "password":"794250", the three bytes in hex
              read-clock        "clock":CLOCK,"sequence":N,"answer":"f8..."
              set-read-blocks   "read-setting":SETTING,"answer":"4a..."
              write-config-block, read-blocks, write-blocks,
              change-card-password
                                "status":N,"outcome":OUTCOME,"card":CARD,
                                "answer":"21...": the status sent, the card
                                after the command (null: no card), the
                                result sent. OUTCOME is done,
                                read-back-differs (1), password-mode-off
                                (2), needs-password (3), no-card,
                                other-card or wrong-password (4)
            A refused command has "ignored":WHY,"detail":"..." instead, WHY
            one of short, write-guard, check-byte, layout, relay-action,
            clock-value. Datagrams too short for a machine number, for
            another machine number, or of other codes give no such line.
        {"reader":"001-002-003-004","machine":5,"command":"set-net-params",
         "net":NET}
            likewise for f9 (set-net-params), f0 (set-net-params-old), e8
            (set-target-host-range) and e1 (set-target-host-range-old):
            the reader's settings after the command, "machine" its new
            machine number.
            A refusal has "ignored":WHY,"detail":"...", WHY one of short,
            write-guard, host-repeat. Readers of the other model, of another
            serial or out of the range, and datagrams too short to carry
            the serial (f9 37 bytes, f0 19) or the range (5 bytes), give no
            line.
        {"state":{"reader":"001-002-003-004","machine":1,"display":DISPLAY,
         "buzzer":BUZZER,"relays":[8 RELAYs],"standby":STANDBY,"clock":CLOCK,
         "password":"794250" or null,"sequence":N,"read-setting":SETTING
         or null,"card":CARD or null,"reports":{"sent":N,"acknowledged":M},
         "swiped":"0B5F2E9C" or null,"net":NET}}
            a reader's whole state, one line per reader, on SIGUSR1 and
            with --state-at-exit. "sequence" is the last sequence number
            used; "reports" counts the reports the reader sent unasked
            (power-up, swipes and their repeats, keypad entries, card
            leaves, the reports of input lines) and its clock answers, and
            how many of them were acknowledged; "swiped" is the swiped card
            in its field now
        {"line":3,"reader":"001-002-003-004","machine":1,"card":CARD}
            a card line acted on, one line per reader ("card":null once
            taken)
        {"line":4,"reader":"001-002-003-004","machine":1,"report":"blocks",
         "to":"10.55.0.1","port":39169,"hex":"d5...","sent":true}
            a report line, one line per reader: the report sent ("report"
            is blocks, sectors, area-read or area-update)
        {"reader":"001-002-003-004","machine":1,"report":"swipe",
         "sequence":7,"card":"0B5F2E9C","repeat":false,"to":"10.55.0.1",
         "port":39169,"hex":"d1...","sent":true}
            a swipe, keypad entry or card leave, sent on its own or for a
            swipe or keys line (then "line":N comes first, one line per
            reader and report: a swipe line may show the card leave of the
            card before it too). "report" is swipe, keypad or card-leave;
            a keypad entry has "keys":"1234#" instead of "card"; "repeat"
            is true for a repeat of a swipe report while the card stays
        {"reader":"001-002-003-004","machine":1,"acknowledged":"swipe",
         "sequence":7}
            after the line of a received 69 that a reader counted (see
            Acknowledgements): the kind of report it acknowledged (swipe,
            keypad, card-leave, blocks or clock) and its sequence number
        {"error":"line 5: ..."}
            an input line refused or naming no reader, a blocks report of
            a reader without a card, or a report that could not be sent
          where
            DISPLAY  {"kind":2,"text":"...","sound":N,"command":C,"layout":L}
                     kind: the reader's display, 2 or 4; text: the last text
                     shown as UTF-8, its spaces included ("" before any);
                     sound: its sound number (255: none); command: show-text
                     or show-text-legacy, and layout: the text's layout, 2 or
                     4 (both null before any text)
            BUZZER   {"played":N,"sounds":[3,0]}: N sounds played in all, the
                     latest 64 of them, oldest first
            RELAY    {"relay":1,"open":true,"time":300}
            STANDBY  {"layout":2,"power-on":"...","standby":"..."} (layout
                     null before any texts are stored)
            CLOCK    {"year":17,"month":11,"day":20,"hour":8,"minute":30,
                     "second":0,"weekday":1}: the reader's clock now
            SETTING  {"page0":[1,2],"page1":[1,2],"password":"5a3c9e71",
                     "use-password":true}: the blocks (by number) and the
                     password of the last 4a
            CARD     {"type":"t5577","number":"804001020304","divider":32,
                     "password-mode":false,"page0":["000880e8", ...8
                     blocks],"page1":["00148040","01020304", ...2 or 4
                     blocks],"locked":[6]}: the card number, divider ratio
                     and password mode its blocks give, all its blocks and
                     the locked ones
            NET      {"model":"gateway","ip":"10.55.0.7","mask":"255.255.0.0",
                     "host":"10.55.0.1","host-mac":"02-00-0a-37-00-01",
                     "host-mac-auto":true,"gateway":"10.55.255.254",
                     "gateway-mac":"...","gateway-mac-auto":true,
                     "port":39169,"beep":true,"dhcp":false,
                     "card-leave":false,"resend":0,"params":1,"flags":3}:
                     the settings its search answer carries ("params" and
                     "flags" the f2 bytes 34 and 33); an old model has
                     {"model":"old","ip":...,"mask":...,"host":...,
                     "beep":true} only
        {"error":"reader 3 (serial 001-002-003-004): cannot send to ..."}
            an answer or report that could not be sent, after the line of
            its request; site goes on
)";

constexpr std::string_view kHelp = R"(  help [COMMAND]
      Prints the usage and options of COMMAND, or without COMMAND the list of
      commands. "help site-reference" prints the site's full reference, "help
      reference" every command's.
  --version
      Prints the version of t55sim.
)";

constexpr std::string_view kFooter =
    R"(Every option also takes the --name=value form; a value may begin with "-".
An option may be given once, except --reader; --power-up, --frozen-clock and
--state-at-exit take no value.
Exit codes: 0 done, 1 peer, site or replay could not open its socket, or
replay could not read its file (the reason is on standard error), 2 usage
error (for site also a settings file that cannot be read or holds no valid
WriteGuard).
)";

// The first line of a command's entry and the line below it, for the list of commands.
constexpr std::string_view kOverview = R"(  report KIND [OPTIONS]
      prints the datagram a reader would send, as hexadecimal text
  peer [--bind ADDR] [--port N] [--to ADDR] [--to-port N] [--from ADDR]
       [--linger MS] [HEX ...]
      plays readers on one socket: sends datagrams, prints those received
  replay FILE.pcap [--speed X] [--port N] [--to A.B.C.D] [--linger MS]
      sends the readers' datagrams of a capture again
  site [--bind ADDR] [--port N] [--readers N] [--model M] [--first-ip ADDR]
       [OPTIONS]
      plays a network of readers that answer the console and report cards
      (options without a command run site: t55sim --readers 50)
  help [COMMAND]
      prints a command's usage and options (t55sim help site)
  --version
      prints the version

)";

}  // namespace

std::optional<std::string> HelpText(const std::vector<std::string>& topic) {
    const std::string_view name = topic.empty() ? std::string_view("help") : topic[0];
    if (topic.size() > 1) {
        return std::nullopt;
    }
    std::string text;
    if (name == "help") {
        text = std::string(kHeader) + std::string(kOverview);
    } else if (name == "report") {
        text = tools::CommandHelp("t55sim", kReport) + '\n';
    } else if (name == "peer") {
        text = tools::CommandHelp("t55sim", kPeer) + '\n';
    } else if (name == "replay") {
        text = tools::CommandHelp("t55sim", kReplay) + '\n';
    } else if (name == "site") {
        text = tools::CommandHelp("t55sim", kSiteUsage) + std::string(kSite) + '\n';
    } else if (name == "site-reference") {
        text = tools::CommandHelp("t55sim", kSiteUsage) + std::string(kSiteReference) + '\n';
    } else if (name == "reference") {
        text = std::string(kHeader) + std::string(kReport) + std::string(kPeer) +
               std::string(kReplay) + std::string(kSiteUsage) + std::string(kSiteReference) +
               std::string(kHelp) + '\n';
    } else {
        return std::nullopt;
    }
    return text + std::string(kFooter);
}

}  // namespace t55::simtool
