-- String building: appending, indexing and searching.
local t = {}
for i = 1, 2000000 do
  t[#t + 1] = string.char(string.byte('a') + i % 26)
end
local s = table.concat(t)
local count = 0
for i = 1, #s do
  if string.byte(s, i) == 101 then count = count + 1 end
end
local part = ''
for i = 1, 200000 do
  part = string.sub(s, i, i + 4) .. tostring(i % 10)
end
print(#s, count, part)
