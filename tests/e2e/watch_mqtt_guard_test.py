#!/usr/bin/env python3
"""What a broker's command may reach (run_in_namespaces.sh, a mosquitto the test starts, a sniffer
of every UDP datagram the watch sends): no topic address that is no reader's, even with
--mqtt-any-reader, no reader the watch has not heard from without it, no port a body names; a
reader that swiped gets its command on the port it reported from, and every refusal is
published and counted."""
import json
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_e2e import (Broker, Reader, Sniffer, Subscriber, Watch, check, finish, free_port,
                      publish, wait_for)

work = tempfile.mkdtemp(prefix="t55mqttguard")
PORT = free_port()
URL = f"mqtt://127.0.0.1:{PORT}"
broker = Broker(work, PORT)
broker.start()
subscriber = Subscriber(PORT)
sniffer = Sniffer(39169)
time.sleep(0.3)


def results(topic_reader, command="beep"):
    return [json.loads(p) for p in subscriber.on(f"t55/{topic_reader}/cmd/{command}/result")]


def watch_listening(watch, prefix_status_count):
    # The watch's "online" status is said once its command topics are subscribed.
    return wait_for(lambda: len([p for t, p in subscriber.messages()
                                 if t.startswith("t55/_watch/") and p == "online"])
                    >= prefix_status_count, 10)


# 1. With --mqtt-any-reader the record of readers is lifted; the address rule still holds.
refused_addresses = ["10.55.0.255", "255.255.255.255", "224.0.0.1", "127.0.0.1", "0.0.0.0",
                     "10.55.0.0", "10.55.0.1"]
watch = Watch("--mqtt", URL, "--mqtt-commands", "beep", "--mqtt-any-reader")
check(watch_listening(watch, 1), "the first watch is online")
time.sleep(0.3)
for address in refused_addresses + ["reader-1", "10.55.0.07"]:
    publish(PORT, f"t55/{address}/cmd/beep", '{"machine":"1","id":"%s"}' % address)
# The control: an address no reader reported from, taken under --mqtt-any-reader, on 39169.
publish(PORT, "t55/10.55.0.9/cmd/beep", '{"machine":"1"}')
check(wait_for(lambda: results("10.55.0.9"), 10), "the control command's result")
summary = watch.stop()
for address in refused_addresses + ["reader-1", "10.55.0.07"]:
    got = results(address)
    check(len(got) == 1 and "refused" in got[0] and "sent" not in got[0]
          and got[0].get("reply_to") == address, f"{address}: {got}")
check(results("10.55.0.9") and "sent" in results("10.55.0.9")[0],
      f"10.55.0.9 under --mqtt-any-reader: {results('10.55.0.9')}")
seen = sniffer.take()
check([(a, p) for a, p, _ in seen] == [("10.55.0.9", 39169)],
      f"only the control command left the watch: {seen}")
check(re.search(r"MQTT \d+ published, .* 1 commands run, 9 commands refused", summary),
      "the first watch's counters: " + summary)

# 2. Without it: a reader that swiped is reached on the port it reported from, and nothing else.
reader = Reader("10.55.0.7", 40777)
watch = Watch("--mqtt", URL, "--mqtt-commands", "beep")
check(watch_listening(watch, 2), "the second watch is online")
time.sleep(0.3)
publish(PORT, "t55/10.55.0.9/cmd/beep", '{"machine":"1"}')
publish(PORT, "t55/10.55.0.7/cmd/beep", '{"machine":"1","id":"early"}')  # not heard from yet
check(wait_for(lambda: results("10.55.0.7"), 10), "the early command's result")
# It reports from port 40777; its acknowledgement goes to the console's port, as readers expect.
reader.swipe(1)
check(wait_for(lambda: any(e["kind"] == "card-swipe" and e["port"] == 40777
                           and [r["outcome"] for r in e["replies"]] == ["sent"]
                           for e in watch.events()), 5), "the swipe is acknowledged")
for body in ['{"machine":"1","dest-port":22}', '{"machine":"1","port":22}',
             '{"machine":"1","local-port":22}', '{"machine":"1","broadcast":true}',
             '{"machine":"1","to":"10.55.0.8"}']:
    publish(PORT, "t55/10.55.0.7/cmd/beep", body)
publish(PORT, "t55/10.55.0.7/cmd/beep", '{"machine":"1","id":"known"}')
check(wait_for(lambda: len(results("10.55.0.7")) >= 7, 10), "every result for 10.55.0.7")
check(wait_for(lambda: len(reader.received()) >= 1, 5), "the reader gets its command")
summary = watch.stop()
reader.stop()

unknown = results("10.55.0.9")[-1]
check("no reader this watch knows" in unknown.get("refused", ""), f"10.55.0.9: {unknown}")
answers = results("10.55.0.7")
check("no reader this watch knows" in answers[0].get("refused", "")
      and answers[0].get("reply_to") == "early", f"before the swipe: {answers[0]}")
for answer, key in zip(answers[1:6], ["dest-port", "port", "local-port", "broadcast", "to"]):
    check(answer.get("option") == key and "is not taken over MQTT" in answer.get("refused", ""),
          f"the body's {key}: {answer}")
known = answers[6]
check(known.get("sent", {}).get("to") == "10.55.0.7" and known["sent"]["port"] == 40777
      and known.get("reply_to") == "known", f"the known reader's command: {known}")
got = reader.received()
check(len(got) == 1 and got[0]["hex"] == known.get("sent", {}).get("hex"),
      f"the reader got the command, on the port it reported from: {got}")
seen = sniffer.take()
check([(a, p) for a, p, _ in seen] == [("10.55.0.7", 39169), ("10.55.0.7", 40777)],
      f"only the ack and the command left the watch: {seen}")
check(re.search(r"MQTT \d+ published, 0 backlog, 0 queued, 0 dropped, .* 1 commands run, "
                r"7 commands refused", summary), "the second watch's counters: " + summary)

sniffer.stop()
subscriber.stop()
broker.stop()
finish(work, "watch --mqtt guard: every refused destination sent nothing; the known reader "
             "got its command on port 40777")
