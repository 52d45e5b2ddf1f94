-- A new 48 kHz session with one stereo track "T" wired to the master bus (the audio is put on it
-- by place-audio.py). env: SESS_DIR SESS_NAME
local dir, name = os.getenv("SESS_DIR"), os.getenv("SESS_NAME")
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
assert(create_session(dir, name, 48000), "create_session failed")
local t = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
t:input():disconnect_all(nil)
t:output():disconnect_all(nil)
local master = Session:master_out():input()
for i = 0, 1 do assert(t:output():nth(i):connect(master:nth(i):name()) == 0, "connect") end
Session:save_state("", false, false, false, false, false)
close_session()
print("SESSION made")
