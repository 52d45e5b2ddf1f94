"""audacity-pipe.py COMMAND...: sends each command to a running Audacity's scripting pipe
(mod-script-pipe) and prints its answer; exits 1 if a command does not finish OK or the pipes do
not appear within 60 s."""
import os
import sys
import time

to_name = "/tmp/audacity_script_pipe.to.%d" % os.getuid()
from_name = "/tmp/audacity_script_pipe.from.%d" % os.getuid()
deadline = time.time() + 60
while not (os.path.exists(to_name) and os.path.exists(from_name)):
    if time.time() > deadline:
        sys.exit("no scripting pipe")
    time.sleep(0.5)
to_pipe, from_pipe = open(to_name, "w"), open(from_name, "r")
failed = False
for command in sys.argv[1:]:
    to_pipe.write(command + "\n")
    to_pipe.flush()
    answer = []
    while True:
        line = from_pipe.readline()
        if line == "" or (line == "\n" and answer):
            break
        answer.append(line)
    text = "".join(answer).strip()
    print(">> %s\n%s" % (command, text))
    failed = failed or "BatchCommand finished: OK" not in text
sys.exit(1 if failed else 0)
