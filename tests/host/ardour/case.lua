-- One run of headless Ardour on a session made by session.lua and place-audio.py.
-- env: SESS_DIR SESS_NAME KIND=VST3|LV2
--   READ=1                   the plug-in is already in the (reopened) session; else it is inserted
--   NOINSERT=1               no plug-in at all
--   PRESET=label             chosen from Ardour's preset menu for the plug-in
--   SET="Width=10;Width EQ=2"  set through Ardour's own controls, in the plug-in's units
--   PASS=Touch|Latch|Write PASSCTL=label ROLL=seconds  an automation pass that touches nothing
--                            (a Write pass records the control's value as Ardour's window does)
--   SAVE=1                   save the session      OUT=file.wav  export the session to it
-- Prints "VALUES <when>: label=value ..." as Ardour holds them, and "LANE label: n events v..v".
-- Unbuffered: Ardour may abort at its teardown, and what was printed must not be lost with it.
io.stdout:setvbuf("no")
local E = os.getenv
local URI = { VST3 = "ABCDEF019182FAEB4B73746E4B627276", LV2 = "https://kestrune.example/plugins/brevane" }
local TYPE = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2 }
local NG = PBD.GroupControlDisposition.NoGroup
local TRS = ARDOUR.TransportRequestSource.TRS_UI
-- The plug-in's ranges: a VST3's controls are 0 .. 1 in Ardour, an LV2's in these units.
local RANGE = { ["Input Gain"] = {-20, 20}, ["Output Gain"] = {-20, 20}, ["Width"] = {-15, 15},
                ["Width EQ"] = {1, 4}, ["Width EQ Switch"] = {0, 1}, ["IO Link Switch"] = {0, 1},
                ["Bypass"] = {0, 1}, ["Match Loudness"] = {0, 1} }

local function controls(proc)
  local insert = proc:to_insert(); local plug = insert:plugin(0); local out = {}
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) and plug:parameter_is_input(j) and RANGE[plug:parameter_label(j)] then
      local ac = insert:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, j), false)
      local _, t = plug:get_parameter_descriptor(j, ARDOUR.ParameterDescriptor())
      out[#out + 1] = { label = plug:parameter_label(j), ac = ac, desc = t[2] }
    end
  end
  return out
end
local function normalised(c) local d = c.desc; return d.lower == 0 and d.upper == 1 and not d.toggled end
local function plain(c, v) local r = RANGE[c.label]; if normalised(c) then return r[1] + v * (r[2] - r[1]) end; return v end
local function control(c, v) local r = RANGE[c.label]; if normalised(c) then return (v - r[1]) / (r[2] - r[1]) end; return v end
local function find(proc, label)
  for _, c in ipairs(controls(proc)) do if c.label == label then return c end end
  error("no control " .. label)
end
local function show(proc, when)
  local s = "VALUES " .. when .. ":"
  for _, c in ipairs(controls(proc)) do s = s .. string.format(" %s=%.4g", c.label:gsub(" ", "_"), plain(c, c.ac:get_value())) end
  print(s)
end
local function lane(c)
  local s, n = "", 0
  for e in c.ac:alist():events():iter() do n = n + 1; if n <= 3 then s = s .. string.format(" %.4g", plain(c, e.value)) end end
  print(string.format("LANE %s: %d events%s", c.label:gsub(" ", "_"), n, s))
end
local function wait(seconds) ARDOUR.LuaAPI.usleep(math.floor(seconds * 1e6)) end

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
assert(load_session(E("SESS_DIR"), E("SESS_NAME")), "load_session failed")
local track = Session:route_by_name("T")
assert(not track:isnil(), "no track T")
-- A stereo track as Ardour's window makes it: panner centred, full width.
if not track:pan_azimuth_control():isnil() then track:pan_azimuth_control():set_value(0.5, NG) end
if not track:pan_width_control():isnil() then track:pan_width_control():set_value(1.0, NG) end

local proc = nil
if E("READ") then
  proc = track:nth_plugin(0); assert(not proc:isnil(), "no plug-in in the session")
elseif not E("NOINSERT") then
  proc = ARDOUR.LuaAPI.new_plugin(Session, URI[E("KIND")], TYPE[E("KIND")], "")
  assert(not proc:isnil(), "new_plugin failed")
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "add_processor failed")
end
if proc then
  local plug = proc:to_insert():plugin(0)
  wait(0.3)
  show(proc, "after_load")
  if E("PRESET") then
    local preset = plug:preset_by_label(E("PRESET")); assert(preset and preset.valid, "no preset " .. E("PRESET"))
    assert(plug:load_preset(preset), "preset not loaded"); wait(0.2)
  end
  for setting in string.gmatch(E("SET") or "", "[^;]+") do
    local label, value = setting:match("^(.-)=(.*)$"); local c = find(proc, label)
    c.ac:set_value(control(c, tonumber(value)), NG)
  end
  wait(0.2)
  show(proc, "after_set")
  if E("PASS") then
    local c = find(proc, E("PASSCTL"))
    c.ac:set_automation_state(ARDOUR.AutoState[E("PASS")])
    Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS); wait(0.3)
    Session:request_roll(TRS)
    -- While writing, Ardour's window records the control's value every 100 ms (its automation
    -- watch); without a window nothing does, so this does the same.
    for _ = 1, math.floor(tonumber(E("ROLL") or "2") * 10) do
      wait(0.1)
      if c.ac:automation_state() == ARDOUR.AutoState.Write then
        c.ac:alist():add(Temporal.timepos_t(Session:transport_sample()), c.ac:get_value(), true, true)
      end
    end
    Session:request_stop(false, false, TRS)
    for _ = 1, 100 do if not Session:transport_rolling() then break end; wait(0.05) end
    wait(0.3)
    c.ac:set_automation_state(ARDOUR.AutoState.Play)
    Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS); wait(0.3)
    lane(c)
  end
  show(proc, "before_export")
end
if E("SAVE") then Session:save_state("", false, false, false, false, false) end
if E("OUT") then
  local out = E("OUT"); local dir = out .. ".d"
  os.execute("rm -rf '" .. dir .. "' && mkdir -p '" .. dir .. "'")
  local export = Session:simple_export()
  export:set_name("export")
  assert(export:set_preset("3c9a7e21-5b8d-4f0e-8c2a-7d1e6b4f9a10"), "no export preset")
  export:set_folder(dir)
  assert(export:run_export(), "export failed")
  os.execute("mv '" .. dir .. "'/*.wav '" .. out .. "' && rmdir '" .. dir .. "'")
  print("EXPORTED")
end
proc = nil; track = nil
collectgarbage(); collectgarbage()
close_session()
print("DONE")
