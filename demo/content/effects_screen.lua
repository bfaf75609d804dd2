-- The effects screen, shown from frame 721 on: a looping effect with particles, a dancer
-- moved by an effect delegate's curve, a ball stepped by the script's own clock, a glowing
-- button and a masked portrait that pops up by an action file. The effect files are made
-- from demo/effects/ (fx/ in the package; docs/effect-formats.md describes them).
--   require('effects_screen').start(scene)   -- watches the frames from `scene`
local screen = {}

local SHOW_AT = 720  -- frames drawn before this screen takes over (it shows from frame 721)
local TINTS = {
  {name = 'blue', r = 110, g = 170, b = 255},
  {name = 'green', r = 120, g = 255, b = 140},
  {name = 'natural', r = 255, g = 255, b = 255},
}

-- A dancer like the ones of the first screen (the layer lists are loaded by then).
local function dancer(x, y)
  local c = VornCharacter:character({x = x, y = y})
  for slot, part in pairs({[0] = 'base_dark', 'shirt_gold', 'hair_pink', 'face_wow', 'hat_crown'}) do
    c:setParts(slot, part)
  end
  c:createAtlas()
  c:setMotion('cheer')
  return c
end

function screen.build()
  local director = Director:getInstance()
  local win = director:getWinSize()
  local scene = Scene:create()
  scene:addChild(LayerColor:create({r = 16, g = 18, b = 44, a = 255}))

  -- A looping effect: sparks and a star that becomes a ring; each run's end is reported.
  local sparkle = VornVfx:vfxWithFile('fx/sparkle.plist', true, false)
  sparkle:setPosition(win.width * 0.16, win.height * 0.45)
  sparkle:setTag(16)
  sparkle:setRepeatForever()
  local runs = 0
  sparkle:registerLoopHandler(function(tag)
    runs = runs + 1
    print('effect ' .. tag .. ': run ' .. runs .. ' over, looping')
  end)
  scene:addChild(sparkle)

  -- A character moved by the delegate's curve "dancer", from where it stands.
  local delegate = VfxDelegate:vfxDelegateWithFile('fx/hop_curve.plist')
  delegate:setRepeatForever()
  delegate:addChild(dancer(win.width * 0.30, 140), 'dancer')
  delegate:play()
  scene:addChild(delegate)

  -- An animation node: nothing schedules it; this screen's clock steps it at half speed.
  local bouncer = AniNode:aniNodeFromFile('fx/bounce.xml')
  bouncer:setPosition(win.width * 0.62, 120)
  scene:addChild(bouncer)
  scene:scheduleUpdate(function(dt) bouncer:step(dt * 0.5) end)

  -- A glowing button: the glow is rendered once, a child behind the button, and pulses.
  local root = TouchNode:touchNode()
  root:setContentSize(win.width, win.height)
  scene:addChild(root)
  local button = Button:itemFromFilePath('ui/btn.8.8.48.48.stretch.png', 'ui/btn_pressed.8.8.48.48.stretch.png')
  button:setContentSize(240, 96)
  button:setPosition(win.width * 0.75, win.height * 0.62)
  button:setIsEnabled(true)
  root:addChild(button)
  local glow = Glow:glowWithSize(button, 18)
  if glow then
    button:addChild(glow, -1)
    glow:runAction(RepeatForever:create(Sequence:create(FadeTo:create(0.7, 90), FadeTo:create(0.7, 255))))
  end
  local tint = 0
  button:registerClickHandler(function()
    tint = tint % #TINTS + 1
    sparkle:setColor(TINTS[tint])
    print('glowing button: the effect is tinted ' .. TINTS[tint].name)
  end)
  VornTouchDispatcher:sharedDispatcher():addHandler(root)

  -- A portrait cut out by a soft round mask, popping up by an action file, again and again.
  local portrait = Sprite:create('fx/images/portrait.png')
  local mask = Sprite:create('fx/images/round_mask.png')
  portrait:setAnchorPoint({x = 0, y = 0})
  mask:setAnchorPoint({x = 0, y = 0})
  local masked = Mask:maskedSprite(portrait, mask, false)
  if masked then
    local holder = Node:create()
    holder:setPosition(win.width * 0.88, win.height * 0.25)
    holder:setScale(1.6)
    holder:addChild(masked)
    scene:addChild(holder)
    local pop = VornVfxActionManager:sharedManager():actionWithFile('fx/pop.plist')
    masked:runAction(RepeatForever:create(Sequence:create(pop, DelayTime:create(1.5))))
  end

  director:replaceScene(scene)
  print('effects screen: shown')
end

-- The replacement is asked for during frame SHOW_AT and takes over at the next frame.
function screen.start(scene)
  local watcher = Node:create()
  scene:addChild(watcher)
  watcher:scheduleUpdate(function()
    if Director:getInstance():getTotalFrames() + 1 >= SHOW_AT then
      watcher:unscheduleUpdate()
      screen.build()
    end
  end)
end

return screen
