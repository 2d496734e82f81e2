program HostEvents;
{ Events: script procedures assigned to event properties run when the host
  fires them, var arguments included; handlers that make the host fire more
  events (script -> host -> script again); exceptions crossing host frames in
  both directions, keeping their identity. }
var
  Ok, Cancel: TButton;
  Log: String;
  Allow: Boolean;
  Raised: Exception;
  Depth: Integer;
  P: TNotifyEvent;

procedure Clicked(Sender: TObject);
begin
  Log := Log + 'click(' + TControl(Sender).Name + ') ';
end;

procedure CheckIt(Sender: TObject; var Ok: Boolean);
begin
  Log := Log + 'validate(' + TControl(Sender).Name + ') ';
  Ok := Allow;
end;

procedure ChainClick(Sender: TObject);
begin
  Inc(Depth);
  Log := Log + 'chain' + IntToStr(Depth) + '(' + TControl(Sender).Name + ') ';
  if Depth < 3 then
    if Sender = Ok then Cancel.Click else Ok.Click;
end;

procedure Failing(Sender: TObject);
begin
  Raised := EConvertError.Create('bad click');
  raise Raised;
end;

procedure HostFails(Sender: TObject);
begin
  HostFail('deep in the host');
end;

begin
  Ok := HostButton('OK');
  Cancel := HostButton('Cancel');
  WriteLn(Assigned(Ok.OnClick));
  Ok.OnClick := Clicked;
  Cancel.OnClick := @Clicked;
  Ok.Click;
  Cancel.Click;
  P := Ok.OnClick;
  P(Form);
  WriteLn(Log, Assigned(Ok.OnClick));
  Ok.OnClick := nil;
  Ok.Click;
  WriteLn(Ok.Clicks, ' ', Cancel.Clicks);

  Log := '';
  Form.OnValidate := CheckIt;
  Allow := True;
  Write(Form.Validate, ' ');
  Allow := False;
  WriteLn(Form.Validate, ' ', Log);

  Log := '';
  Ok.OnClick := ChainClick;
  Cancel.OnClick := ChainClick;
  Ok.Click;
  WriteLn(Log, Ok.Clicks, ' ', Cancel.Clicks);

  Ok.OnClick := Failing;
  try
    Ok.Click;
  except
    on E: EConvertError do WriteLn('outer caught ', E.Message, ', same object: ', E = Raised);
  end;
  Cancel.OnClick := HostFails;
  try
    Cancel.Click;
  except
    on E: EHostError do WriteLn('through the handler: ', E.ClassName, ' ', E.Message);
  end;
  try
    try
      Cancel.Click;
    except
      on E: EHostError do
      begin
        Raised := E;
        raise;
      end;
    end;
  except
    on E: Exception do WriteLn('re-raised: ', E = Raised, ' ', E.Message);
  end;
  Ok.Click;
end.
