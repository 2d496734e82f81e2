-- Procedure and function calls: recursion and a small helper in a loop.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local function add3(a, b, c)
  return a + b + c
end
local total = 0
for i = 1, 3000000 do
  total = total + add3(i, 1, 2) % 5
end
print(fib(30), total)
