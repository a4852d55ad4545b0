import { useAppState, useLauncher } from '../app/context';
import { Button, Card, IconButton, Spinner, TextInput } from '../kit/controls';
import { IconCopy, IconRefresh } from '../kit/icons';
import logoUrl from '../kit/logo.png';

export function BootState() {
  return (
    <div class="vh-boot">
      <Spinner size="lg" />
    </div>
  );
}

export function LoginCard() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <div class="vh-stage-anim">
      <Card variant="hero" class="vh-login">
        <img class="vh-login__logo" src={logoUrl} alt="Varnholt" width={64} height={64} />
        <h2 class="vh-card-title vh-login__title">Вход в аккаунт</h2>
        <p class="vh-text-secondary vh-login__text">
          Приватный сервер Brightmoor 1.7.10 для приглашённых учётных записей. Лаунчер сам загрузит Java 8 и сборку модов.
        </p>
        <Button stretched loading={s.authBusy} onClick={() => void l.signIn()}>
          Войти через Varnholt VPN
        </Button>
      </Card>
    </div>
  );
}

export function DeniedCard() {
  const s = useAppState();
  const l = useLauncher();
  const id = s.session?.userId;
  const idText = id == null || id === '' ? '—' : String(id);
  return (
    <div class="vh-stage-anim">
      <Card class="vh-denied">
        <h2 class="vh-card-title">Доступ ещё не открыт</h2>
        <p class="vh-text-secondary">
          Учётная запись подтверждена, но ещё не добавлена в список игроков сервера. Передайте свой ID администратору:
        </p>
        <div class="vh-denied__id">
          <span class="vh-denied__id-text">ID: {idText}</span>
          <IconButton label="Скопировать ID" class="vh-icon-button--flat" onClick={() => void l.copyUserId()}>
            <IconCopy size={18} />
          </IconButton>
        </div>
        <div class="vh-stack-10">
          <Button
            stretched
            loading={s.accessChecking}
            disabled={s.accessChecking}
            before={<IconRefresh size={18} />}
            onClick={() => void l.checkAccess()}
          >
            Проверить доступ
          </Button>
          <Button stretched mode="secondary" disabled={s.accessChecking} onClick={() => void l.signOut()}>
            Выйти
          </Button>
        </div>
      </Card>
    </div>
  );
}

export function NicknameCard() {
  const s = useAppState();
  const l = useLauncher();
  const id = s.session?.userId;
  const onSubmit = (e: Event) => {
    e.preventDefault();
    void l.submitNickname();
  };
  return (
    <div class="vh-stage-anim">
      <Card class="vh-nickname">
        <form onSubmit={onSubmit} class="vh-nickname__form" noValidate>
          <h2 class="vh-card-title">Выберите игровой никнейм</h2>
          <p class="vh-text-secondary">
            {`Ник закрепляется за вашей учётной записью Varnholt (ID ${id == null ? '' : String(id)}). Используйте 3–16 символов: латиница, цифры и подчёркивание.`}
          </p>
          <TextInput
            value={s.nicknameDraft}
            placeholder="Например, Steve_BR"
            maxLength={16}
            onInput={(v) => l.setNicknameDraft(v)}
          />
          <Button type="submit" stretched loading={s.authBusy}>
            Сохранить и продолжить
          </Button>
        </form>
      </Card>
    </div>
  );
}
