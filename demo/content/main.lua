-- The demo game starts here once the script engine runs it; the content comes later.
print("demo: main.lua")
