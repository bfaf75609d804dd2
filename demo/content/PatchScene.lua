-- The patch scene of the demo game: shows the patch run's progress and starts the game when
-- the run is over (patched or not: the package content is always playable).

local director = Director:getInstance()
local win = director:getWinSize()
local scene = director:getRunningScene()

local barWidth, barHeight = win.width * 0.6, 24
local frame = LayerColor:create({r = 60, g = 60, b = 80, a = 255}, barWidth + 8, barHeight + 8)
frame:setPosition((win.width - barWidth) / 2 - 4, win.height / 2 - barHeight / 2 - 4)
scene:addChild(frame)

local bar = LayerColor:create({r = 90, g = 200, b = 120, a = 255}, 1, barHeight)
bar:setPosition(4, 4)
frame:addChild(bar)

local shown = 0
local finishedFor = 0

function Update(dt)
  local status, progress = GetPatchProgress()
  -- Ease towards the real progress so the bar moves smoothly.
  shown = shown + (progress - shown) * math.min(1, dt * 8)
  bar:setContentSize(math.max(1, barWidth * shown), barHeight)
  if status == "" then return 0 end
  if finishedFor == 0 then
    print("patch finished: " .. status .. " (" .. (Patcher_GetVersionInfo() or "no version info") .. ")")
  end
  -- Leave the full bar on screen for a moment before the game starts.
  finishedFor = finishedFor + dt
  if finishedFor < 0.3 then return 0 end
  return 1
end
