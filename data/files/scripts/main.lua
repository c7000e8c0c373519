-- The game's main script: run once, after the start-up pictures.
local text = "scripts/main.lua ran"
if qv and qv.diag and qv.diag.LogA then
  qv.diag.LogA("script", qv.diag.LogInfo, text)
else
  print(text)
end
