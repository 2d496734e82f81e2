-- Floating-point arithmetic: a Leibniz series and a little Newton iteration.
local pi4, sign = 0.0, 1.0
for i = 0, 20000000 do
  pi4 = pi4 + sign / (2 * i + 1)
  sign = -sign
end
local x = 1.0
for i = 1, 2000000 do
  x = x - (x * x - 2) / (2 * x) + 1e-9 * (i % 3)
end
print(string.format("%.6f %.6f", pi4 * 4, x))
