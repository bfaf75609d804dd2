-- The demo's text screen, laid over the first one for a span of frames: a stroked title, a
-- greeting in the device's language, the cash products the SDK fetched, a scrolling list of
-- labelled buttons, a piece to drag, and a name typed into a dialog. While it shows it is a
-- modal dialog of the whole window, so no touch reaches the first screen beneath; when it goes,
-- the first screen is as it was.
--
--   require('text_screen').start(scene, 241, 480, function() return require('sdk_demo').products end)
--
-- Shown from the first frame to the last (nil: for good). `products` answers the SDK's product
-- list once it has arrived (nil before). Where things sit (design points, y up) is in LAYOUT;
-- tests/host checks the screen's pixels by it.

local M = {}

local LAYOUT = {
  title = {x = 640, y = 664},
  greeting = {x = 640, y = 606},
  products = {x = 60, y = 540},
  list = {x = 470, y = 110, width = 340, height = 420, rowHeight = 76, rows = 10},
  piece = {x = 980, y = 380, size = 120},
  nameButton = {x = 980, y = 150, width = 260, height = 70},
  player = {x = 60, y = 160},
  status = {x = 60, y = 110},
  dialog = {width = 520, height = 260},
}
M.LAYOUT = LAYOUT

local WHITE = {r = 255, g = 255, b = 255}
local GOLD = {r = 255, g = 220, b = 140}
local FONT = ''  -- the default font (DejaVu Sans); Japanese and Korean come from the fallback
local BOLD = 'DejaVu Sans:style=Bold'

local GREETINGS = {
  jp = 'ようこそ、冒険者さん！今日のクエストを選んでください。',
  kr = '환영합니다, 모험가님! 오늘의 퀘스트를 골라 보세요.',
}
local GREETING_ELSE = 'Welcome, adventurer! Pick a quest for today.'

local function label(parent, text, size, x, y, anchorX, color)
  local l = TextLabel:create(text, FONT, size)
  l:setAnchorPoint({x = anchorX or 0, y = 0.5})
  l:setPosition(x, y)
  if color then l:setColor(color) end
  parent:addChild(l)
  return l
end

-- A nine-slice button of the demo with a centred label on it.
local function labelledButton(text, width, height, onClick)
  local b = Button:itemFromFilePath('ui/btn.8.8.48.48.stretch.png', 'ui/btn_pressed.8.8.48.48.stretch.png')
  b:setContentSize(width, height)
  b:setIsEnabled(true)
  b:registerClickHandler(onClick)
  local caption = TextLabel:create(text, FONT, 26)
  caption:setPosition(width / 2, height / 2)
  b:addChild(caption, 1)
  return b
end

local function showProducts(layer, list)
  local x, y = LAYOUT.products.x, LAYOUT.products.y
  for i, p in ipairs(list) do
    if i > 6 then break end
    local line = string.format('%s   %s %s', tostring(p.name), tostring(p.price), tostring(p.currency))
    label(layer, line, 22, x, y - 20 - i * 40, 0, WHITE)
  end
  if #list == 0 then label(layer, 'no products', 22, x, y - 60, 0, WHITE) end
end

-- The list: a vertical scroll layer clipping ten quest buttons; the script moves the
-- contents by each delta (positive: the finger went down the screen), kept inside the list.
local function buildList(root, status)
  local L = LAYOUT.list
  local frame = Scale9Sprite:spriteWithFile('ui/panel.12.12.40.40.stretch.png', 12, 12, 40, 40, true)
  frame:setPosition(L.x - 10, L.y - 10)
  frame:setContentSize(L.width + 20, L.height + 20)
  root:addChild(frame)

  local list = ScrollLayer:nodeWithScroll(true)
  list:setPosition(L.x, L.y)
  list:setContentSize(L.width, L.height)
  local contents = list:getContentsNode()
  for i = 1, L.rows do
    local row = labelledButton('Quest ' .. i, L.width - 40, L.rowHeight - 12, function()
      status:setString('Quest ' .. i .. ' chosen')
      print('text screen: quest ' .. i .. ' chosen')
    end)
    row:setPosition(20, L.height - i * L.rowHeight)
    contents:addChild(row)
  end
  local lowest = math.max(0, L.rows * L.rowHeight + 6 - L.height)
  list:registerScrollHandler(function(event, value)
    if event == kScrollMoved then
      local y = contents:getPositionY() - value
      contents:setPositionY(math.max(0, math.min(lowest, y)))
    elseif event == kScrollEnded then
      print(string.format('text screen: list scrolled to %d', contents:getPositionY()))
    end
  end)
  root:addChild(list)
end

local function buildPiece(root)
  local P = LAYOUT.piece
  local piece = Draggable:draggable()
  piece:setPosition(P.x, P.y)
  piece:setContentSize(P.size, P.size)
  piece:addChild(LayerColor:create({r = 240, g = 140, b = 30, a = 255}, P.size, P.size))
  local caption = TextLabel:create('drag me', FONT, 22)
  caption:setPosition(P.size / 2, P.size / 2)
  piece:addChild(caption)
  piece:setIsEnabled(true)
  piece:registerDragHandler(function(event, dx, dy)
    if event == kDragMoved then
      local p = piece:getPosition()
      piece:setPosition(p.x + dx, p.y + dy)
    elseif event == kDragEnded then
      local p = piece:getPosition()
      print(string.format('text screen: piece dropped at %d, %d', p.x, p.y))
    end
  end)
  root:addChild(piece)
end

-- The name dialog: modal, in the middle; the field moves it up while the keyboard is out.
local nameDialog  -- while open

local function closeNameDialog()
  if not nameDialog then return end
  DialogHelper.onClose(nameDialog)  -- puts the keyboard away too, when it is out
  nameDialog:removeFromParent()
  nameDialog = nil
end

local function openNameDialog(layer, player)
  local D = LAYOUT.dialog
  local win = Director:getInstance():getWinSize()
  local dialog = TouchNode:touchNode()
  dialog:setContentSize(D.width, D.height)
  dialog:setPosition((win.width - D.width) / 2, (win.height - D.height) / 2)
  local frame = Scale9Sprite:spriteWithFile('ui/panel.12.12.40.40.stretch.png', 12, 12, 40, 40, true)
  frame:setContentSize(D.width, D.height)
  dialog:addChild(frame)
  label(dialog, 'What is your name?', 28, D.width / 2, D.height - 40, 0.5, GOLD)
  local box = LayerColor:create({r = 235, g = 235, b = 240, a = 255}, 400, 56)
  box:setPosition(60, 110)
  dialog:addChild(box)
  local field = EditText:textFieldWithPlaceHolder('tap here to type', {width = 380, height = 56},
                                                 kTextAlignmentLeft, FONT, 28, true)
  field:setAnchorPoint({x = 0, y = 0})
  field:setPosition(70, 110)
  field:setColor({r = 30, g = 30, b = 50})
  field:registerTextHandler(function(event)
    if event == kKeyboardAttached then print('text screen: keyboard out, the dialog moved up')
    elseif event == kKeyboardDetached then print('text screen: keyboard away')
    elseif event == kTextChanged then print('text screen: typed "' .. field:getInputText() .. '"') end
  end)
  dialog:addChild(field)
  local ok = labelledButton('OK', 160, 60, function()
    local name = field:getInputText()
    if name == '' then name = 'nobody' end
    player:setString('Player: ' .. name)
    print('text screen: the name is ' .. name)
    closeNameDialog()
  end)
  ok:setPosition((D.width - 160) / 2, 24)
  dialog:addChild(ok)
  layer:addChild(dialog, 20)
  nameDialog = dialog
  DialogHelper.onOpen(dialog, 1)
  print('text screen: name dialog open')
end

local function build(scene, products)
  local win = Director:getInstance():getWinSize()
  local layer = LayerColor:create({r = 24, g = 28, b = 44, a = 255})
  scene:addChild(layer, 100)

  local title = StylishLabelTTF:labelWithString('Vorn Adventure Shop', BOLD, 56)
  title:addStroke(3, {r = 180, g = 40, b = 30})
  title:setPosition(LAYOUT.title.x, LAYOUT.title.y)
  layer:addChild(title)

  local greeting = GREETINGS[Application:getCurrentLanguageCode()] or GREETING_ELSE
  label(layer, greeting, 28, LAYOUT.greeting.x, LAYOUT.greeting.y, 0.5, GOLD)

  label(layer, 'Cash products', 28, LAYOUT.products.x, LAYOUT.products.y, 0, GOLD)
  local waiting = label(layer, 'asking the store...', 22, LAYOUT.products.x, LAYOUT.products.y - 60, 0, WHITE)
  local player = label(layer, 'Player: (no name yet)', 26, LAYOUT.player.x, LAYOUT.player.y, 0, WHITE)
  local status = label(layer, 'Pick a quest', 22, LAYOUT.status.x, LAYOUT.status.y, 0, WHITE)

  -- Touches: one root holds this screen's widgets; as a modal dialog it takes every touch.
  local root = TouchNode:touchNode()
  root:setContentSize(win.width, win.height)
  layer:addChild(root)
  buildList(root, status)
  buildPiece(root)
  local N = LAYOUT.nameButton
  local nameButton = labelledButton('Your name', N.width, N.height, function() openNameDialog(layer, player) end)
  nameButton:setPosition(N.x, N.y)
  root:addChild(nameButton)
  DialogHelper.onOpen(root, 1)
  print('text screen: shown (' .. Application:getCurrentLanguageCode() .. ')')

  -- The products come when the SDK answers.
  local pending = true
  layer:scheduleUpdate(function()
    local list = pending and products and products()
    if not list then return end
    pending = false
    waiting:removeFromParent()
    showProducts(layer, list)
  end)

  return function()
    closeNameDialog()
    DialogHelper.onClose(root)
    layer:removeFromParent()
    print('text screen: gone')
  end
end

function M.start(scene, fromFrame, toFrame, products)
  local director = Director:getInstance()
  local watcher = Node:create()
  local remove, gone = nil, false
  -- The director counts frames drawn so far: during frame F it has drawn F - 1.
  watcher:scheduleUpdate(function()
    local drawn = director:getTotalFrames()
    if not remove and not gone and drawn >= fromFrame - 1 then remove = build(scene, products) end
    if remove and toFrame and drawn >= toFrame then
      remove()
      remove, gone = nil, true
    end
  end)
  scene:addChild(watcher)
end

return M
