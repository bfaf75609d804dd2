-- The demo game's touch controls: a button watched by a proxy, and a modal welcome panel
-- that a touch outside it closes. Both main.lua (package and update) build them.
local controls = {}

-- Clicking the button recolours `box`.
function controls.build(scene, box)
  local win = Director:getInstance():getWinSize()

  -- One touch node tree, registered once: the button sits among plain touch nodes.
  local root = TouchNode:touchNode()
  root:setContentSize(win.width, win.height)
  scene:addChild(root)
  root:addChild(TouchNode:touchNode())

  local button = Button:itemFromFilePath('ui/btn.8.8.48.48.stretch.png', 'ui/btn_pressed.8.8.48.48.stretch.png')
  button:setContentSize(240, 96)
  button:setPosition(win.width - 280, 40)  -- bottom right, clear of the dancers
  button:setTag(1)
  button:setIsEnabled(true)
  root:addChild(button)

  local colours = {
    {name = 'orange', r = 240, g = 140, b = 30},
    {name = 'purple', r = 150, g = 60, b = 200},
    {name = 'green', r = 26, g = 204, b = 51},
  }
  local nextColour = 1
  -- The button's sound as a finger goes down on it (sounds/ is made at build time).
  button:registerSelectedHandler(function(pressed)
    if pressed then AudioEngine:playEffect('sounds/click.wav') end
  end)
  button:registerClickHandler(function(tag)
    local c = colours[nextColour]
    nextColour = nextColour % #colours + 1
    box:setColor(c)
    print('button ' .. tag .. ' clicked: the turning box is now ' .. c.name)
  end)

  local dispatcher = VornTouchDispatcher:sharedDispatcher()
  dispatcher:addHandler(root)
  -- Registered after the root, so it is asked first: it sees every use of the button.
  local proxy = VornTouchProxy:proxyWithSubject(button)
  proxy:registerScriptListener(function() print('proxy: the button was used') end)
  dispatcher:addHandler(proxy)

  -- The welcome panel: a nine-slice frame with a gauge filling up, in the middle.
  local panel = TouchNode:touchNode()
  panel:setContentSize(500, 300)
  panel:setPosition((win.width - 500) / 2, (win.height - 300) / 2)
  local frame = Scale9Sprite:spriteWithFile('ui/panel.12.12.40.40.stretch.png', 12, 12, 40, 40, true)
  frame:setContentSize(500, 300)
  panel:addChild(frame)
  local gauge = Gauge:gaugeWithFile('ui/btn.8.8.48.48.stretch.png', 8, 8, 48, 48, true)
  gauge:setPosition(50, 40)
  gauge:setContentSize(400, 40)
  gauge:runAction(RepeatForever:create(ActionGaugeFromTo:actionWithDuration(2, 0, 100)))
  panel:addChild(gauge)
  scene:addChild(panel)

  DialogHelper.onOpen(panel, 3, function()
    print('dialog: a touch outside the panel closes it')
    DialogHelper.onClose(panel)
    panel:removeFromParent()
  end)
  print('dialog: welcome panel open; touch outside it to close it')
end

return controls
