program Ints;
{ Integer widths, wrapping, bit operations, division signs, reals. }
var
  B: Byte;
  Sh: ShortInt;
  W: Word;
  I: Integer;
  C: Cardinal;
  L: Int64;
  D: Double;
begin
  B := 250;
  B := B + 10;
  WriteLn(B);
  Sh := 127;
  Inc(Sh);
  WriteLn(Sh);
  W := 0;
  Dec(W);
  WriteLn(W);
  I := MaxInt;
  I := I + 1;
  WriteLn(I);
  C := 0;
  C := C - 1;
  WriteLn(C);
  L := Int64(1) shl 40;
  WriteLn(L, ' ', L shr 38);
  WriteLn($FF and $0F, ' ', $F0 or $0F, ' ', 5 xor 3, ' ', not 0, ' ', 1 shl 4);
  WriteLn(-7 div 2, ' ', -7 mod 2, ' ', 7 div -2, ' ', 7 mod -2);
  WriteLn(Abs(-5), ' ', Sqr(9), ' ', Odd(3), ' ', Odd(4));
  D := 10 / 4;
  WriteLn(D:0:2, ' ', Trunc(2.7), ' ', Trunc(-2.7), ' ', Round(2.5), ' ', Round(3.5), ' ', Round(-2.5));
  WriteLn(Int(3.75):0:2, ' ', Frac(3.75):0:2, ' ', Sqrt(16):0:1, ' ', Abs(-1.5):0:1);
  D := 1 / 3;
  WriteLn(D:10:4, '|', D:0:6);
  WriteLn(D);
  WriteLn(1e10:0:0, ' ', 2.5e-3:0:4);
  L := 9223372036854775807;
  WriteLn(L);
  L := -L - 1;
  WriteLn(L);
  WriteLn(Ord('A') * 1000000 div 7);
  I := 12345;
  WriteLn(I:8, '|', 'ab':4, '|', True:6);
end.
