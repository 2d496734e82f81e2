program HostControls;
{ Controls of the host: a form the host binds to a global, its children,
  a record property, an enumeration, a set, a read-only property, controls the
  script creates and frees (nil.Free does nothing), and objects the host frees
  while the script still holds them. }
var
  B, Ok: TButton;
  C: TControl;
  R: TRect;
  I: Integer;

procedure FreeSender(Sender: TObject);
begin
  Sender.Free;
end;

begin
  WriteLn(Form.Caption, ' ', Form.ControlCount, ' ', Form.Controls[1].Name);
  for I := 0 to Form.ControlCount - 1 do
    Write(Form.Controls[I].ClassName, ':', Form.Controls[I].Caption, ' ');
  WriteLn;
  WriteLn(Form.Controls[0].Parent = Form, ' ', Form.Parent = nil, ' ',
    Form.Controls[0] = HostButton('OK'));

  with Form do
  begin
    Left := 10; Top := 20; Width := 300; Height := 200;
  end;
  R := Form.BoundsRect;
  WriteLn(R.Left, ' ', R.Top, ' ', R.Right, ' ', R.Bottom);
  R.Right := R.Right + 50;
  Form.BoundsRect := R;
  WriteLn(Form.Width, ' ', Form.Height);

  Form.Align := alClient;
  WriteLn(Ord(Form.Align), ' ', Form.Align = alClient);
  Form.Style := [fsBold, fsUnderline];
  WriteLn(fsBold in Form.Style, ' ', fsItalic in Form.Style, ' ', fsUnderline in Form.Style);
  Form.Style := Form.Style - [fsBold] + [fsStrikeOut];
  WriteLn(fsBold in Form.Style, ' ', fsStrikeOut in Form.Style);

  B := TButton.Create(Form);
  B.Name := 'Extra';
  B.Caption := DefaultCaption;
  WriteLn(B.ClassName, ' ', Form.ControlCount, ' ', Form.Controls[2].Caption, ' ',
    Form.Controls[2] is TButton);
  B.Free;
  WriteLn(Assigned(Form.Controls[2]));
  try
    WriteLn(B.Caption);
  except
    on E: EAccessViolation do WriteLn('freed: ', E.Message);
  end;
  C := TControl.Create(nil);
  WriteLn(C.ClassName, ' ', C is TButton, ' ', C.Parent = nil);
  C.Visible := False;
  WriteLn(C.Visible);
  C := nil;
  C.Free;
  B := TButton.Create(Form);
  B.OnClick := FreeSender;
  B.Click;
  WriteLn(Form.ControlCount, ' ', Assigned(Form.Controls[3]));

  Ok := HostButton('OK');
  HostDestroy('OK');
  WriteLn(Assigned(Ok), ' ', Assigned(HostButton('OK')));
  WriteLn(Ok.Caption);
end.
